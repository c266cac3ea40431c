/*
 * Picks the Russian word form for a count; the counted phrase and the agreeing word both rest on
 * the same rule.
 */
#include "ui/Plurals.h"

namespace {
enum class Form { One, Few, Many };

Form FormOf(std::int64_t count)
{
    // The last two digits decide: 111 leaves 11 and takes Many although it ends in 1, while 121
    // leaves 21 and takes One.
    const std::int64_t last = (count < 0 ? -count : count) % 100;
    if (last >= 11 && last <= 14) return Form::Many;
    switch (last % 10) {
    case 1:
        return Form::One;
    case 2:
    case 3:
    case 4:
        return Form::Few;
    default:
        return Form::Many;
    }
}
} // namespace

QString CountOf(std::int64_t count, const char* one, const char* few, const char* many)
{
    const Form form = FormOf(count);
    const char* words = form == Form::One ? one : form == Form::Few ? few : many;
    return QStringLiteral("%1 %2").arg(QString::number(count), QString::fromUtf8(words));
}

QString Addresses(std::int64_t count)
{
    return CountOf(count, "адрес", "адреса", "адресов");
}

QString Agreeing(std::int64_t count, const char* one, const char* other)
{
    return QString::fromUtf8(FormOf(count) == Form::One ? one : other);
}
