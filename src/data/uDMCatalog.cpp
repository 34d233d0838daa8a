#include "data/uDM.h"

// Catalog datasets of the data module; filled in with the dataset layer.
void TDataModule1::ConfigureCatalogDatasets() {}
void TDataModule1::OpenCatalogDatasets() {}
void TDataModule1::CloseCatalogDatasets() {}
