// CurlGlobal.hpp - process-wide libcurl set-up.
#pragma once

namespace postlark {

/// Initialises libcurl for the process. Call it at start-up, before any thread uses libcurl; later
/// calls do nothing. A failure is logged and leaves every link check row with curl's error text.
void initializeCurl();

} // namespace postlark
