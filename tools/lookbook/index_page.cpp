/*
 * Builds the look book's HTML in memory as one string, a figure per entry, escaping the text of
 * scenes, probes and failure reasons before it joins the markup.
 */
#include "tools/lookbook/index_page.h"

#include <sstream>

namespace tq::lookbook {
namespace {

// One pass over the input, so the ampersands it writes are not escaped a second time. Double
// quotes are replaced because results also go inside attributes; single quotes pass through, so
// those attributes must stay double-quoted.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// An undrawn scene gets its reason alone, whatever probes it holds; a drawn one gets a line per
// failed probe, so none when they all passed.
void writeFailures(std::ostringstream& page, const Rendering& rendering) {
    if (!rendering.drawn) {
        page << "    <p class=\"failed\">Not drawn: " << escaped(rendering.why) << "</p>\n";
        return;
    }
    for (const ProbeResult& probe : rendering.probes)
        if (!probe.passed)
            page << "    <p class=\"failed\">Probe \"" << escaped(probe.name) << "\" failed: " << escaped(probe.measured)
                 << "</p>\n";
}

} // namespace

std::string indexPage(const std::vector<PageEntry>& entries) {
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Look book</title>\n"
            "<style>\nbody { background: #101418; color: #d8dde4; font-family: sans-serif; margin: 2em; }\n"
            "figure { margin: 0 0 2.5em 0; }\nimg { display: block; max-width: 100%; }\n"
            "figcaption { margin-top: 0.4em; }\n.name { font-family: monospace; font-weight: bold; }\n"
            ".failed { color: #ff8080; }\n</style>\n</head>\n<body>\n<h1>Look book</h1>\n";
    for (const PageEntry& entry : entries) {
        const SceneEntry& scene = *entry.scene;
        page << "<figure id=\"" << escaped(scene.name) << "\">\n";
        // Only the picture depends on the drawing: an undrawn scene keeps its figure and caption.
        if (entry.rendering->drawn)
            page << "    <img src=\"" << escaped(scene.fileName()) << "\" alt=\"" << escaped(scene.name) << "\">\n";
        page << "    <figcaption><span class=\"name\">" << escaped(scene.name) << "</span>, "
             << escaped(scene.moment.name) << ": " << escaped(scene.line) << "</figcaption>\n";
        writeFailures(page, *entry.rendering);
        page << "</figure>\n";
    }
    page << "</body>\n</html>\n";
    return page.str();
}

} // namespace tq::lookbook
