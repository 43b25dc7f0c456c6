#include "ProductTable.h"

#include <random>

namespace orsa {

std::wstring NewIdentifier(const std::wstring& prefix)
{
    static std::mt19937_64 generator{std::random_device{}()};
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring id;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            id.push_back(L'-');
        else if (i < prefix.size() && i < 8)
            id.push_back(prefix[i]);
        else
            id.push_back(digits[generator() & 0xF]);
    }
    return id;
}

std::wstring ProductTable::Register(const std::wstring& productName, std::uint32_t productId)
{
    std::wstring id = NewIdentifier();
    m_products[id] = Product{productName, productId};
    return id;
}

bool ProductTable::LogOff(const std::wstring& registrationId)
{
    if (m_products.erase(registrationId) == 0)
        return false;
    for (auto it = m_contexts.begin(); it != m_contexts.end();)
        it = it->second == registrationId ? m_contexts.erase(it) : std::next(it);
    return true;
}

std::optional<std::pair<std::wstring, std::wstring>> ProductTable::CreateContext(const std::wstring& registrationId)
{
    if (m_products.count(registrationId) == 0)
        return std::nullopt;
    std::wstring context = NewIdentifier(L"00000003");
    m_contexts[context] = registrationId;
    return std::make_pair(context, NewIdentifier());
}

bool ProductTable::DestroyContext(const std::wstring& contextId)
{
    return m_contexts.erase(contextId) == 1;
}

std::optional<std::wstring> ProductTable::ProductOf(const std::wstring& contextId) const
{
    auto context = m_contexts.find(contextId);
    if (context == m_contexts.end())
        return std::nullopt;
    auto product = m_products.find(context->second);
    if (product == m_products.end())
        return std::nullopt;
    return product->second.name;
}

} // namespace orsa
