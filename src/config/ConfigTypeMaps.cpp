/*
 * Translates between the accessor's value types, registry types and registry error codes through
 * three lookup tables built once per process. Each public lookup fetches the tables through
 * GetMaps and falls back to REG_NONE, 0 or ORSA_E_FAIL when the key is absent or the tables could
 * not be built.
 */
#include "config/ConfigTypeMaps.h"

#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/registry/Registry.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct Maps {
    std::map<std::uint32_t, DWORD> valueToRegistry;
    std::map<DWORD, std::uint32_t> registryToValue;
    std::map<LONG, ORSA_STATUS> errorToStatus;
};

std::unique_ptr<Maps> BuildMaps()
{
    try {
        auto maps = std::make_unique<Maps>();
        const std::pair<std::uint32_t, DWORD> types[] = {
            {0, REG_NONE}, {1, REG_BINARY}, {2, REG_SZ}, {3, REG_MULTI_SZ}, {4, REG_DWORD}, {5, REG_QWORD},
        };
        for (const auto& [valueType, registryType] : types) {
            maps->valueToRegistry.emplace(valueType, registryType);
            // The reverse table is filled from the same pairs, so each of the six registry types
            // maps back to the value type it came from. Registry types not listed here have no
            // entry.
            maps->registryToValue.emplace(registryType, valueType);
        }
        maps->errorToStatus.emplace(static_cast<LONG>(ERROR_SUCCESS), ORSA_SUCCESS);
        maps->errorToStatus.emplace(static_cast<LONG>(ERROR_FILE_NOT_FOUND), ORSA_E_NOT_FOUND);
        maps->errorToStatus.emplace(static_cast<LONG>(ERROR_ACCESS_DENIED), ORSA_E_ACCESS_DENIED);
        return maps;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The maps, built by the first caller; a failed build is reported to that caller and tried again by the next.
// Once built they are never changed or freed, so readers need no lock.
const Maps* GetMaps()
{
    static std::atomic<const Maps*> built{nullptr};
    static std::mutex lock;
    static std::unique_ptr<Maps> maps;
    // On the fast path, this acquire load pairs with the release store below, so a reader that
    // sees the pointer also sees the filled maps.
    if (const Maps* ready = built.load(std::memory_order_acquire))
        return ready;
    std::lock_guard<std::mutex> guard(lock);
    // The pointer is checked again under the lock so that two first callers cannot both build the
    // maps.
    if (!maps)
        maps = BuildMaps();
    if (!maps) {
        PH_LOG(diag::module::Configuration, diag::kSevere)
            << L"nullity checking fail, it may caused by resource exhausted.";
        return nullptr;
    }
    built.store(maps.get(), std::memory_order_release);
    return maps.get();
}

} // namespace

DWORD CConfigTypeMaps::ToRegistryType(std::uint32_t uiValueType)
{
    const Maps* maps = GetMaps();
    if (!maps)
        return REG_NONE;
    auto found = maps->valueToRegistry.find(uiValueType);
    return found == maps->valueToRegistry.end() ? REG_NONE : found->second;
}

std::uint32_t CConfigTypeMaps::ToValueType(DWORD dwRegistryType)
{
    const Maps* maps = GetMaps();
    if (!maps)
        return 0;
    auto found = maps->registryToValue.find(dwRegistryType);
    return found == maps->registryToValue.end() ? 0 : found->second;
}

ORSA_STATUS CConfigTypeMaps::ToStatus(LONG nRegistryError)
{
    const Maps* maps = GetMaps();
    if (!maps)
        return ORSA_E_FAIL;
    auto found = maps->errorToStatus.find(nRegistryError);
    return found == maps->errorToStatus.end() ? ORSA_E_FAIL : found->second;
}
