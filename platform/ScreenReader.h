#pragma once
// Whether the desktop's screen reader is on, which the system asks where it would ask whether
// VoiceOver runs. The default source reads the status of the desktop's accessibility bus on
// the session bus and answers false when nothing answers in time; tests install a source of
// their own or fake the accessibility bus on a private bus (testing/FakeA11yBus.h).

namespace zuno::platform {

class ScreenReader {
public:
    virtual ~ScreenReader() = default;
    virtual bool isActive() const = 0;

    // The process's source (the desktop's unless a test installed another).
    static ScreenReader &instance();
    // Installs a source for the process; nullptr restores the default. Not owned.
    static void install(ScreenReader *source);
};

// ScreenReader::instance().isActive().
bool screenReaderActive();

} // namespace zuno::platform
