#pragma once
// The product pages and makers the download warnings name. Unknown ones stay empty: an empty
// address makes the download button only close its page, and an empty maker ends its sentence
// before the name.

#include <string>

struct ProductPage
{
    const char* address;
    const char* maker;
};

namespace product_pages
{
    inline constexpr ProductPage surgeXT { "", "" };
    inline constexpr ProductPage podolski { "", "" };
    inline constexpr ProductPage zivu { "", "" };
}

// "… by" followed by the maker and a full stop, or the opening alone while the maker is unknown.
inline std::string NameMaker (const std::string& opening, const ProductPage& page)
{
    const std::string maker = page.maker;
    return maker.empty() ? opening : opening + " " + maker + ".";
}
