// A business module that includes another business module and an updater header.
#include "his/HttpTransport.h"
#include "sales/SalesTable.h"
#include "updater/UpdateManifest.h"
