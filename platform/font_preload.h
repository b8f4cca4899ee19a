#pragma once

#include <thread>

namespace lobeview::platform {

// Loads the system's font configuration on a thread of its own while the toolkit connects to the
// display. The first box to measure its text would otherwise load it on the main thread, and
// that load is the largest single step before the first frame. The configuration library is
// thread-safe and keeps one configuration per process, which the toolkit then finds loaded.
class FontPreload {
 public:
  FontPreload();
  ~FontPreload();
  FontPreload(const FontPreload&) = delete;
  FontPreload& operator=(const FontPreload&) = delete;

  // Waits until the configuration is loaded; later calls return at once.
  void wait();
  // Once the application object exists: reads the toolkit's list of the installed fonts on the
  // same thread while the main thread builds the window (the toolkit's font database is
  // thread-safe and shared, so the first box then finds it read).
  void read_catalogue();

 private:
  std::thread thread_;
};

}  // namespace lobeview::platform
