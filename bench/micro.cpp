// Micro-benchmarks of the engine's inner loops.
#include "core/lists/AddressList.h"
#include "core/scan/CandidateStream.h"
#include "core/lists/ListView.h"
#include "core/decode/TextFilter.h"
#include "core/decode/TransferEncodings.h"
#include "core/scan/Scanner.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {
// Mail-like text: a candidate about every 60 bytes, CR LF line ends.
std::string MailText(std::size_t size)
{
    // The fixed seed gives the same text on every run, so timings of different builds can be
    // compared.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) {
        // A line is 53 to 56 bytes, by the digits of the number. The last one may run past `size`,
        // so callers count `text.size()` and not the size they asked for.
        text += "To: <user" + std::to_string(random() % 5000) + "@mail.example.org>, regards from the team\r\n";
    }
    return text;
}

std::vector<std::string> Addresses(std::size_t count, std::size_t distinct)
{
    std::mt19937 random(11);
    std::vector<std::string> items;
    // Draws repeat, so `distinct` is only an upper limit: 10'000 draws out of 10'000 give about
    // 6'300 different addresses. It must not be zero, being the divisor.
    for (std::size_t i = 0; i < count; ++i) items.push_back("user" + std::to_string(random() % distinct) + "@mail.example.org");
    return items;
}

void BM_CandidateStream(benchmark::State& state)
{
    const std::string text = MailText(1 << 20);
    vorlix::CandidateStream stream;
    vorlix::FoundCandidates found;
    for (auto _ : state) {
        stream.Feed(text, found);
        stream.Finish(found);
        benchmark::DoNotOptimize(found.items.data());
        // The stream and `found` outlive the iteration; without this the candidates of every pass
        // would pile up.
        found.Clear();
    }
    // The library wants the total over all iterations, not the bytes of one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CandidateStream);

void BM_TextFilter(benchmark::State& state)
{
    const std::string text = MailText(1 << 20);
    for (auto _ : state) {
        vorlix::TextFilter filter;
        std::size_t pieces = 0;
        filter.Push(text, [&](std::string_view) { ++pieces; });
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextFilter);

// A mail's attachment: base64 in lines of 76 and a line break.
void BM_Base64Lines(benchmark::State& state)
{
    std::mt19937 random(3);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    while (text.size() < (1 << 20)) {
        // The array also holds a terminating NUL at index 64, which `% 64` never picks. 76
        // characters are 19 whole groups of four, so a line decodes to 57 bytes and needs no
        // padding.
        for (int i = 0; i < 76; ++i) text += alphabet[random() % 64];
        text += "\r\n";
    }
    std::string out;
    for (auto _ : state) {
        vorlix::Base64Decoder decoder;
        out.clear();
        decoder.Decode(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is of encoded bytes, line breaks included, not of decoded ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Lines);

// Every candidate found is judged once by the filing thread.
void BM_AddressValidity(benchmark::State& state)
{
    const std::vector<std::string> items = Addresses(10'000, 10'000);
    for (auto _ : state) {
        std::size_t valid = 0;
        for (const std::string& item : items) valid += vorlix::IsValidAddress(item) ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_AddressValidity);

// Many look-ups, few new items: how an import into a list of known addresses goes.
void BM_ListInsertWithDuplicates(benchmark::State& state)
{
    const std::vector<std::string> items = Addresses(200'000, static_cast<std::size_t>(state.range(0)));
    // The views point into `items`, which must stay alive and unchanged while they are used.
    const std::vector<std::string_view> views(items.begin(), items.end());
    for (auto _ : state) {
        // A fresh list for each pass, or the second would meet nothing but duplicates. Its
        // construction and destruction are timed too.
        vorlix::AddressList list;
        benchmark::DoNotOptimize(list.AddAll(views));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
// The argument is the range drawn from: 1'000 repeats each address about 200 times, while 200'000
// still leaves roughly a third of the items duplicates.
BENCHMARK(BM_ListInsertWithDuplicates)->Arg(1'000)->Arg(50'000)->Arg(200'000);

// Only new items: cleaning a large mailing list, where the index must grow.
void BM_ListInsertDistinct(benchmark::State& state)
{
    std::vector<std::string> items;
    // The counter in the name makes every address different.
    for (std::int64_t i = 0; i < state.range(0); ++i) items.push_back("person." + std::to_string(i) + "@lists.example.org");
    const std::vector<std::string_view> views(items.begin(), items.end());
    for (auto _ : state) {
        vorlix::AddressList list;
        benchmark::DoNotOptimize(list.AddAll(views));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_ListInsertDistinct)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The window's filter box: a million addresses searched for a short text,
// and for the first letter typed, which nearly every row holds.
void BM_FilterRows(benchmark::State& state, const char* text)
{
    vorlix::AddressList list;
    // Filled before the timed loop. The domain's capitals mean that "99@mail" finds rows only
    // where case is ignored: then the 10'000 whose number ends in 99.
    for (std::size_t i = 0; i < 1'000'000; ++i) list.Add("person" + std::to_string(i) + "@Mail.Example.org");
    for (auto _ : state) benchmark::DoNotOptimize(vorlix::RowsContaining(list, text));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.Count()));
}
BENCHMARK_CAPTURE(BM_FilterRows, text, "99@mail")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterRows, first_letter, "p")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterRows, two_letters, "pe")->Unit(benchmark::kMillisecond);
} // namespace

// Stands outside the unnamed namespace because it defines the program's `main`.
BENCHMARK_MAIN();
