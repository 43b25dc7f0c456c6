// ProductTable: the products registered with the service and the contexts they opened.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace orsa {

// Kept by the service's one thread; lost when the service ends (a client then registers again).
class ProductTable {
public:
    std::wstring Register(const std::wstring& productName, std::uint32_t productId);
    // False for an unknown registration. Its contexts go with it.
    bool LogOff(const std::wstring& registrationId);
    // The context's identifier (beginning with "00000003") and its session identifier; nothing for an unknown
    // registration.
    std::optional<std::pair<std::wstring, std::wstring>> CreateContext(const std::wstring& registrationId);
    bool DestroyContext(const std::wstring& contextId);
    // The product name of the context's registration, or nothing when the context is not a live one.
    std::optional<std::wstring> ProductOf(const std::wstring& contextId) const;

    std::size_t Registrations() const { return m_products.size(); }

private:
    struct Product {
        std::wstring name;
        std::uint32_t id = 0;
    };
    std::map<std::wstring, Product> m_products;
    std::map<std::wstring, std::wstring> m_contexts; // context -> registration
};

// A fresh identifier: 36 characters in the 8-4-4-4-12 form, with the given first 8 when not empty.
std::wstring NewIdentifier(const std::wstring& prefix = L"");

} // namespace orsa
