#pragma once
// Forward declarations for the conversions that records carry. Each is defined
// next to the source it reads: database rows in store/, server JSON in net/.
#include <rapidjson/fwd.h>

namespace SQLite {
class Statement;
}

using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
