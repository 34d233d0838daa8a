#pragma once
// Fuzz targets of the readers of user and file text: each reads one input as the program meets it (a typed
// number, a settings file, a filter pattern, a database folder, a stored date, a picker's typed text) and
// checks what must hold for every input; a broken rule throws FuzzFailure.
//
// libFuzzer runs them (fuzz_main.cpp, built only by its own clang build: README, Fuzzing); core_tests
// replays every input kept in tests/fuzz/corpus/<name> (FuzzCorpus_test.cpp), the inputs that once found
// a fault among them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class FuzzFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

void FuzzDecimal(const uint8_t* data, size_t size);
void FuzzIniFile(const uint8_t* data, size_t size);
void FuzzLikeMatch(const uint8_t* data, size_t size);
void FuzzDatabaseFolder(const uint8_t* data, size_t size);
void FuzzStoredDate(const uint8_t* data, size_t size);
void FuzzPickerFilter(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* Name; // also the corpus folder's name
    void (*Run)(const uint8_t* data, size_t size);
};
const std::vector<FuzzTarget>& FuzzTargets();
