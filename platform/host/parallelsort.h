// Sorting a large array on several cores: a huge directory's list (200,000
// entries) is sorted while the user waits, and a comparison sort of it on
// one core costs as much as all the rest of building it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Sorts `items` by operator<, as std::sort would (the order of equal items
// is not kept). Below `alone` items, or on one core, it is std::sort: the
// threads cost more than they save.
template <typename T>
void ParallelSort(std::vector<T>& items, size_t alone = 32768) {
    const size_t n = items.size();
    size_t parts = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    while (parts > 1 && n / parts < alone / 4) parts /= 2;
    if (n < alone || parts < 2) {
        std::sort(items.begin(), items.end());
        return;
    }
    // Parts sorted each on its own thread, then merged in pairs, the pairs
    // of a round on their own threads too.
    std::vector<size_t> bounds;
    for (size_t p = 0; p <= parts; p++) bounds.push_back(n * p / parts);
    auto at = [&](size_t i) { return items.begin() + std::ptrdiff_t(i); };
    {
        std::vector<std::thread> threads;
        for (size_t p = 1; p < parts; p++) {
            threads.emplace_back([&, p] { std::sort(at(bounds[p]), at(bounds[p + 1])); });
        }
        std::sort(at(bounds[0]), at(bounds[1]));
        for (std::thread& t : threads) t.join();
    }
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (size_t width = 1; width < parts; width *= 2) {
        std::vector<std::thread> threads;
        for (size_t p = 0; p < parts; p += 2 * width) {
            const size_t lo = bounds[p], mid = bounds[std::min(parts, p + width)],
                         hi = bounds[std::min(parts, p + 2 * width)];
            threads.emplace_back([from, to, lo, mid, hi] {
                std::merge(from->begin() + std::ptrdiff_t(lo), from->begin() + std::ptrdiff_t(mid),
                           from->begin() + std::ptrdiff_t(mid), from->begin() + std::ptrdiff_t(hi),
                           to->begin() + std::ptrdiff_t(lo));
            });
        }
        for (std::thread& t : threads) t.join();
        std::swap(from, to);
    }
    if (from != &items) items.swap(*from);
}
