// Engine-internal: how the libraries record the error text that GetLastErrMsg reports.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace engine {

// Replaces the calling thread's error text.
void set_last_error(std::string_view text);

// The calling thread's error text.
const std::string& last_error();

// Runs `body` for the engine call named `call`, turning any exception into the status
// `failed` with a last-error text: no exception ever leaves an engine call.
template <class Body>
int guarded(const char* call, int failed, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    set_last_error(std::string(call) + ": internal failure: " + e.what());
  } catch (...) {
    set_last_error(std::string(call) + ": internal failure");
  }
  return failed;
}

// The current key mode (KEYMODE_NODUP or KEYMODE_DMA).
int key_mode();

}  // namespace engine
