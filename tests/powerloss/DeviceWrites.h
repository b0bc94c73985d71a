#pragma once
// The writes of items made on the device, as the screens make them, each
// with the check that its effect is in a working database. The power-loss
// host makes them between sign-ins and checks them on every image.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "model/Records.h"

namespace powerloss {

struct DeviceContext {
    Customer child;      // the first child of the signed-in family
    int teacherNo = 0;
    std::string files;   // where the platform keeps the pictures (outside the home)
    std::string tag;     // unique to one scenario run
    int serial = 0;      // makes every key of a run unique
};

struct DeviceKind {
    const char* name;
    // Makes the item and returns its key (texts of the rows begin with "pl:").
    std::string (*make)(DeviceContext& context);
    // Whether the effect of the write with `key` is in the database.
    bool (*present)(sqlite3* db, const std::string& key);
    // Checked again after the next sign-in. A delete is checked as the core
    // starts only: the checks of other images share the server, and one cut
    // before the delete lets its recovery upload the item, which every later
    // sign-in then fetches.
    bool afterSignIn = true;
};

// The fifteen kinds, in the order the device scenario makes them.
const std::vector<DeviceKind>& deviceKinds();
const DeviceKind* deviceKind(const std::string& name);

// The first value of a one-column query with one bound text (0 without rows).
long long scalar(sqlite3* db, const std::string& sql, const std::string& bound = std::string());

}  // namespace powerloss
