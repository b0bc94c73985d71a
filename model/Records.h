#pragma once
// Every record and enumeration of the data model.
#include "model/Catalogue.h"
#include "model/Enums.h"
#include "model/Family.h"
#include "model/Messages.h"
#include "model/Portfolio.h"
#include "model/StudyConfig.h"
#include "model/StudyResult.h"
#include "model/Visit.h"
