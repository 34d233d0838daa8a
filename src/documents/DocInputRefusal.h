#pragma once
#include "common/AppError.h"

// Input a save refuses before anything is read or written ("Выберите клиента."): the window tells it with
// ShowInfo and stays as it was.
class TDocInputRefusal : public AppError {
public:
    using AppError::AppError;
    const char* className() const noexcept override { return "TDocInputRefusal"; }
};
