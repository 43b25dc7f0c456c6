/*
 * Keeps registrations keyed by random identifier, and contexts keyed by their own identifier, each
 * context pointing back at its registration. Owned is the common check for every operation on an
 * existing registration, so a registration of another process behaves as unknown. Erase removes a
 * registration together with every context pointing at it, so m_contexts never outlives its
 * registrations.
 */
#include "ProductTable.h"

#include <algorithm>
#include <random>

namespace orsa {

// The generator is seeded once and shared by all calls. Dashes sit at positions 8, 13, 18 and 23.
// The prefix fills at most the first 8 positions: L"00000003" gives "00000003-" followed by random
// hex groups. A shorter prefix leaves the rest of the first group random, and characters past the
// eighth are ignored.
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

std::optional<std::wstring> ProductTable::Register(const std::wstring& productName, std::uint32_t productId,
                                                   const Caller& owner)
{
    // Counts the caller's registrations by scanning the whole table; at kMaxPerProcess the request
    // is refused before any identifier is made.
    auto held = std::count_if(m_products.begin(), m_products.end(),
                              [&](const auto& entry) { return entry.second.owner.SameProcess(owner); });
    if (static_cast<std::size_t>(held) >= kMaxPerProcess)
        return std::nullopt;
    std::wstring id = NewIdentifier();
    m_products[id] = Product{productName, productId, owner, 0};
    return id;
}

const ProductTable::Product* ProductTable::Owned(const std::wstring& registrationId, const Caller& caller) const
{
    auto product = m_products.find(registrationId);
    if (product == m_products.end() || !product->second.owner.SameProcess(caller))
        return nullptr;
    return &product->second;
}

void ProductTable::Erase(std::map<std::wstring, Product>::iterator product)
{
    for (auto it = m_contexts.begin(); it != m_contexts.end();)
        it = it->second == product->first ? m_contexts.erase(it) : std::next(it);
    m_products.erase(product);
}

bool ProductTable::LogOff(const std::wstring& registrationId, const Caller& caller)
{
    if (!Owned(registrationId, caller))
        return false;
    Erase(m_products.find(registrationId));
    return true;
}

ProductTable::Outcome ProductTable::CreateContext(const std::wstring& registrationId, const Caller& caller,
                                                  std::pair<std::wstring, std::wstring>& context)
{
    if (!Owned(registrationId, caller))
        return Outcome::Unknown;
    // Owned has just confirmed the entry, so operator[] finds it rather than inserting one.
    Product& product = m_products[registrationId];
    if (product.contexts >= kMaxPerProcess)
        return Outcome::TooMany;
    ++product.contexts;
    context = {NewIdentifier(L"00000003"), NewIdentifier()};
    m_contexts[context.first] = registrationId;
    return Outcome::Done;
}

bool ProductTable::DestroyContext(const std::wstring& contextId, const Caller& caller)
{
    auto context = m_contexts.find(contextId);
    if (context == m_contexts.end() || !Owned(context->second, caller))
        return false;
    // Frees a slot for CreateContext. Owned has confirmed the registration, so operator[] finds it
    // rather than inserting one.
    --m_products[context->second].contexts;
    m_contexts.erase(context);
    return true;
}

std::optional<std::wstring> ProductTable::ProductOf(const std::wstring& contextId, const Caller& caller) const
{
    auto context = m_contexts.find(contextId);
    if (context == m_contexts.end())
        return std::nullopt;
    const Product* product = Owned(context->second, caller);
    if (!product)
        return std::nullopt;
    return product->name;
}

std::size_t ProductTable::ForgetProcess(const Caller& process)
{
    std::size_t dropped = 0;
    for (auto it = m_products.begin(); it != m_products.end();) {
        // next is taken first because Erase invalidates it.
        auto next = std::next(it);
        if (it->second.owner.SameProcess(process)) {
            Erase(it);
            ++dropped;
        }
        it = next;
    }
    return dropped;
}

} // namespace orsa
