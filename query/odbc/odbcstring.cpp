#include "query/odbc/odbcstring.h"
