#pragma once

#include <tinyxml2.h>

#include <string>

namespace tq::test {

// The text of the document a record's write makes, printed as its file stores it.
template <class Record>
std::string writtenText(const Record& record) {
    tinyxml2::XMLDocument doc;
    record.write(doc);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

} // namespace tq::test
