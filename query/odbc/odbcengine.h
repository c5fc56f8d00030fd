// The ODBC engine's row of the engine table.
#pragma once

#include "query/engine.h"

extern const Engine kOdbcEngine;
