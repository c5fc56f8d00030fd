// The PostgreSQL engine's row of the engine table.
#pragma once

#include "query/engine.h"

extern const Engine kPostgresEngine;
