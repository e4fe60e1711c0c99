// The settings file: the store reads any bytes, writes back what it kept in
// a form it reads again unchanged, and the settings object loads from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"
#include "settings/appPrf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRegistryStore store("/nonexistent/settings.ini");
    store.parse(std::string(reinterpret_cast<const char*>(data), size));
    std::string text = store.serialise();
    TRegistryStore again("/nonexistent/settings.ini");
    again.parse(text);
    if (again.badLines() != 0 || again.serialise() != text) std::abort();

    TSystemFacts facts;
    facts.exePath = "/nonexistent/zul";
    facts.screenWidth = 1920;
    facts.screenHeight = 1080;
    CAppProfile profile;
    profile.loadAppProfile(facts, store);
    return 0;
}
