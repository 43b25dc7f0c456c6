// ProductTable: the products registered with the service and the contexts they opened.
#pragma once

#include "Caller.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace orsa {

// Kept by the service's one thread; lost when the service ends (a client then registers again). A registration
// belongs to the process that made it: only that process may use it (its contexts, its log-off), and it goes
// with that process (ForgetProcess). A process holds at most kMaxPerProcess registrations and each at most
// kMaxPerProcess contexts, so no client can make the table grow without bound.
class ProductTable {
public:
    static constexpr std::size_t kMaxPerProcess = 16;

    enum class Outcome { Done, Unknown, TooMany };

    // The new registration's identifier, or nothing when the process holds too many.
    std::optional<std::wstring> Register(const std::wstring& productName, std::uint32_t productId,
                                         const Caller& owner);
    // False for an unknown registration (or one of another process). Its contexts go with it.
    bool LogOff(const std::wstring& registrationId, const Caller& caller);
    // The context's identifier (beginning with "00000003") and its session identifier.
    Outcome CreateContext(const std::wstring& registrationId, const Caller& caller,
                          std::pair<std::wstring, std::wstring>& context);
    bool DestroyContext(const std::wstring& contextId, const Caller& caller);
    // The product name of the context's registration, or nothing when the context is not a live one of the
    // caller.
    std::optional<std::wstring> ProductOf(const std::wstring& contextId, const Caller& caller) const;
    // Drops what the process registered (it has ended). Returns how many registrations went.
    std::size_t ForgetProcess(const Caller& process);

    std::size_t Registrations() const { return m_products.size(); }

private:
    struct Product {
        std::wstring name;
        std::uint32_t id = 0;
        Caller owner;
        std::size_t contexts = 0;
    };
    const Product* Owned(const std::wstring& registrationId, const Caller& caller) const;
    void Erase(std::map<std::wstring, Product>::iterator product);

    std::map<std::wstring, Product> m_products;
    std::map<std::wstring, std::wstring> m_contexts; // context -> registration
};

// A fresh identifier: 36 characters in the 8-4-4-4-12 form, with the given first 8 when not empty.
std::wstring NewIdentifier(const std::wstring& prefix = L"");

} // namespace orsa
