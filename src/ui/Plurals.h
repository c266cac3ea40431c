#pragma once

#include <QString>

#include <cstdint>

// A count with the words after it in the Russian form the count takes:
// `one` for 1, 21, 101…; `few` for 2–4, 22–24…; `many` for 0, 5–20, 25…
QString CountOf(std::int64_t count, const char* one, const char* few, const char* many);

// "1 адрес", "2 адреса", "5 адресов".
QString Addresses(std::int64_t count);

// The word that agrees with a count: `one` where CountOf() takes its `one`
// form, `other` otherwise ("найден 1", "найдено 2").
QString Agreeing(std::int64_t count, const char* one, const char* other);
