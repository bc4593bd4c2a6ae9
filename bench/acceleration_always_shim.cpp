// Preloaded into the program by bench/run_all.sh to measure it with the other hardware-acceleration
// policy: whatever policy the program asks for, its web views get "always"; nothing else changes.

#include <dlfcn.h>
#include <webkit2/webkit2.h>

extern "C" void webkit_settings_set_hardware_acceleration_policy(WebKitSettings* settings,
                                                                 WebKitHardwareAccelerationPolicy) {
    using Setter = void (*)(WebKitSettings*, WebKitHardwareAccelerationPolicy);
    static const auto real = reinterpret_cast<Setter>(
        dlsym(RTLD_NEXT, "webkit_settings_set_hardware_acceleration_policy"));
    real(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}
