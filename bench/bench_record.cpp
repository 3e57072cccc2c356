/*
 * Turns benchmark results into JSON text and back, and compares or merges two such records. The
 * writer puts each benchmark and each ratio on a line of its own, and the reader relies on that:
 * it goes line by line and searches for quoted keys instead of parsing JSON in general. A change
 * to the spacing or line breaks in the writing half therefore needs the same change in the reading
 * half. Merging and describing work on the structs alone, pairing entries by name and ratios by
 * both of their names.
 */
#include "bench/bench_record.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tq::bench {
namespace {

// Escapes just the quote and the backslash, the two characters readString must tell apart. A line
// break would pass through unchanged, so names have to stay on one line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Six significant digits are kept, so 1234567.8 is written as 1.23457e+06, a form strtod reads
// back.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string entryLine(const BenchEntry& entry) {
    // The counters come last because valueOf takes the first match: a counter named "cpu_ns" then
    // can't hide the field of that name.
    std::string line = "    {\"name\": " + quoted(entry.name) + ", \"real_ns\": " + number(entry.realNs) +
                       ", \"cpu_ns\": " + number(entry.cpuNs) +
                       ", \"iterations\": " + std::to_string(entry.iterations) + ", \"counters\": {";
    const char* separator = "";
    for (const auto& [name, value] : entry.counters) {
        line += separator + quoted(name) + ": " + number(value);
        separator = ", ";
    }
    return line + "}}";
}

std::string ratioLine(const BenchRatio& ratio) {
    return "    {\"measured\": " + quoted(ratio.measured) + ", \"baseline\": " + quoted(ratio.baseline) +
           ", \"ratio\": " + number(ratio.ratio) + "}";
}

template <class T, class Line>
void writeList(std::ostringstream& out, const char* name, const std::vector<T>& list, Line line) {
    out << "  \"" << name << "\": [\n";
    // JSON allows no comma after the last item, so that one gets a bare line break.
    for (size_t i = 0; i < list.size(); ++i)
        out << line(list[i]) << (i + 1 < list.size() ? ",\n" : "\n");
    out << "  ]";
}

// The quoted string at place at of the line (at its opening quote), unescaped; at moves past it.
bool readString(const std::string& line, size_t& at, std::string& out) {
    if (at >= line.size() || line[at] != '"')
        return false;
    out.clear();
    for (++at; at < line.size(); ++at) {
        if (line[at] == '"') {
            ++at;
            return true;
        }
        // Whatever follows a backslash is taken literally, which undoes quoted but not other JSON
        // escapes such as \n.
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        out += line[at];
    }
    return false;
}

// The place just past `"key": ` in the line; npos when absent.
size_t valueOf(const std::string& line, const std::string& key) {
    // The marker can't match inside a written name, since quoted puts a backslash before each
    // inner quote.
    const std::string marker = quoted(key) + ": ";
    const size_t found = line.find(marker);
    return found == std::string::npos ? found : found + marker.size();
}

bool stringField(const std::string& line, const std::string& key, std::string& out) {
    size_t at = valueOf(line, key);
    return at != std::string::npos && readString(line, at, out);
}

template <class Number>
bool numberField(const std::string& line, const std::string& key, Number& out) {
    const size_t at = valueOf(line, key);
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(line.c_str() + at, &end);
    // No number at that place: out keeps its earlier value.
    if (end == line.c_str() + at)
        return false;
    out = static_cast<Number>(value);
    return true;
}

// The pairs of `"counters": {"a": 1, "b": 2}`.
void readCounters(const std::string& line, std::map<std::string, double>& out) {
    size_t at = valueOf(line, "counters");
    if (at == std::string::npos || line[at] != '{')
        return;
    ++at;
    std::string name;
    while (readString(line, at, name) && line.compare(at, 2, ": ") == 0) {
        char* end = nullptr;
        out[name] = std::strtod(line.c_str() + at + 2, &end);
        at = static_cast<size_t>(end - line.c_str());
        // After the 1 of `{"a": 1, "b": 2}` the ", " leads on to "b"; after the 2 the brace ends
        // the loop.
        if (line.compare(at, 2, ", ") != 0)
            return;
        at += 2;
    }
}

bool readEntry(const std::string& line, BenchEntry& entry) {
    if (!stringField(line, "name", entry.name) || !numberField(line, "real_ns", entry.realNs) ||
        !numberField(line, "cpu_ns", entry.cpuNs) || !numberField(line, "iterations", entry.iterations))
        return false;
    // Counters are optional: a line without them still counts as an entry.
    readCounters(line, entry.counters);
    return true;
}

bool readRatio(const std::string& line, BenchRatio& ratio) {
    return stringField(line, "measured", ratio.measured) && stringField(line, "baseline", ratio.baseline) &&
           numberField(line, "ratio", ratio.ratio);
}

// Keeps the order of base, replaces matches in place and appends the rest: A, B updated with B', C
// gives A, B', C.
template <class T, class Key>
std::vector<T> merged(const std::vector<T>& base, const std::vector<T>& update, Key key) {
    std::vector<T> out = base;
    for (const T& item : update) {
        bool replaced = false;
        for (T& old : out)
            if (key(old) == key(item)) {
                old = item;
                replaced = true;
            }
        if (!replaced)
            out.push_back(item);
    }
    return out;
}

std::string change(const std::string& what, double before, double after, const char* unit) {
    char line[256];
    // From 200 to 150 gives -25.0%; a zero before reports 0% instead of dividing by it.
    const double percent = before != 0 ? (after - before) / before * 100 : 0;
    std::snprintf(line, sizeof line, "  %-56s %10.4g -> %10.4g %s (%+.1f%%)\n", what.c_str(), before, after, unit,
                  percent);
    return line;
}

} // namespace

std::string writeRecord(const BenchRecord& record) {
    std::ostringstream out;
    out << "{\n  \"program\": " << quoted(record.program) << ",\n  \"cores\": " << record.cores << ",\n";
    writeList(out, "benchmarks", record.benchmarks, entryLine);
    out << ",\n";
    writeList(out, "comparisons", record.comparisons, ratioLine);
    out << "\n}\n";
    return out.str();
}

// Returns true only if a program name was found, so empty text counts as no record. Lines that fit
// nothing, such as brackets, are skipped.
bool readRecord(const std::string& text, BenchRecord& out) {
    out = {};
    bool named = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Fresh for each line, so fields from a partly matched line don't leak into the next.
        BenchEntry entry;
        BenchRatio ratio;
        if (readEntry(line, entry))
            out.benchmarks.push_back(std::move(entry));
        else if (readRatio(line, ratio))
            out.comparisons.push_back(std::move(ratio));
        else if (stringField(line, "program", out.program))
            named = true;
        else
            numberField(line, "cores", out.cores);
    }
    return named;
}

BenchRecord mergeRecords(const BenchRecord& base, const BenchRecord& update) {
    // Program and cores come from the update; just the two lists are combined.
    BenchRecord out = update;
    out.benchmarks = merged(base.benchmarks, update.benchmarks, [](const BenchEntry& e) { return e.name; });
    // The line break keeps the two names apart, so "ab" with "c" differs from "a" with "bc".
    out.comparisons = merged(base.comparisons, update.comparisons,
                             [](const BenchRatio& r) { return r.measured + "\n" + r.baseline; });
    return out;
}

// Follows the order of the current record; an item found in only one of the records prints
// nothing.
std::string describeChanges(const BenchRecord& previous, const BenchRecord& current) {
    std::string out;
    for (const BenchEntry& entry : current.benchmarks)
        for (const BenchEntry& old : previous.benchmarks)
            if (old.name == entry.name)
                out += change(entry.name, old.realNs, entry.realNs, "ns");
    for (const BenchRatio& ratio : current.comparisons)
        for (const BenchRatio& old : previous.comparisons)
            if (old.measured == ratio.measured && old.baseline == ratio.baseline)
                out += change(ratio.measured + " / " + ratio.baseline, old.ratio, ratio.ratio, "x");
    return out;
}

} // namespace tq::bench
