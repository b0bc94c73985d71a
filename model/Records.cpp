// The records are header-only value types; this unit checks that the model
// headers compile on their own and gives the model library a home.
#include "model/Records.h"
