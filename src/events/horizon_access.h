// Horizon accesses: intervals during which a satellite stands at or above a minimum elevation
// seen from a ground site, and the report that gathers them over a span.
#pragma once

#include <string>
#include <vector>

#include "elements/horizon_elements.h"
#include "time/epoch.h"
#include "time/time_span.h"

namespace vastorin {

struct HorizonAccess {
  HorizonState start;  // the satellite seen from the site when the access begins
  HorizonState end;    // ... and when it ends
  std::string satellite_id;
  std::string observatory_id;
};

struct HorizonAccessReport {
  std::vector<HorizonAccess> accesses;
  Epoch start;
  Epoch end;
  double elevation_threshold;  // degrees
  TimeSpan duration_threshold;
};

}  // namespace vastorin
