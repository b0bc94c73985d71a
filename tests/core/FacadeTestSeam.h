#pragma once
// The test seam of the facade: sets the process counters that only the
// facade's own flows change otherwise. Test programs only.
#include "core/DataInterface.h"

struct DataInterfaceTestSeam {
    static void setStepTotal(DataInterface& facade, int total) { facade.stepTotal.store(total); }
    static void setSteps(DataInterface& facade, int done, int total) {
        facade.stepDone.store(done);
        facade.stepTotal.store(total);
    }
};

