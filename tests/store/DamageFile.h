#pragma once
// Ways a working database file gets damaged (a write cut off, a bad flash
// block, a file replaced by something else), for the store's and the sign-in's
// tests of the rebuild at start. Each applies to a closed database file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace damage {

inline void overwrite(const std::string& path, long offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Two pages of garbage from the middle of the file on.
inline void garbageInTheMiddle(const std::string& path) {
    const auto size = static_cast<long>(std::filesystem::file_size(path));
    overwrite(path, (size / 2) / 4096 * 4096, std::string(2 * 4096, '\xA5'));
}

struct Case {
    std::string name;
    std::function<void(const std::string& path)> apply;
};

inline std::vector<Case> cases() {
    return {
        {"truncated",
         [](const std::string& p) {
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         }},
        {"garbage in the middle", garbageInTheMiddle},
        {"damaged header", [](const std::string& p) { overwrite(p, 0, "Not a database!!"); }},
        {"text file",
         [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "a text that is no database\n"; }},
        {"empty file", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }},
        {"another schema",
         [](const std::string& p) {
             std::filesystem::remove(p);
             SQLite::Database other(p, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             other.exec("create table settings (name TEXT, value TEXT)");
             other.exec("insert into settings values ('theme', 'dark')");
         }},
    };
}

}  // namespace damage
