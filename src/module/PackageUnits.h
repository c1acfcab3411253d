#pragma once
// Initialises a package's units in order so that a failure leaves none of them initialised.

#include <functional>
#include <initializer_list>
#include <vector>

namespace zul::module {

// One unit's load and unload hooks.
struct UnitHooks {
    std::function<void()> initialization;
    std::function<void()> finalization;
};

// Runs the initialisations in order. When one raises, the units already initialised are
// finalised, newest first (a failure there is dropped: the first error is the one reported),
// and the error goes on.
inline void InitializeUnits(std::initializer_list<UnitHooks> units) {
    std::vector<const UnitHooks*> done;
    try {
        for (const UnitHooks& unit : units) {
            unit.initialization();
            done.push_back(&unit);
        }
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                (*it)->finalization();
            } catch (...) {
            }
        }
        throw;
    }
}

} // namespace zul::module
