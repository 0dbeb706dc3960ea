// Pieces of a WordprocessingML package: runs of inline Markdown, and the fixed package parts.
#pragma once

#include <string>
#include <string_view>

namespace vmr::service::ai {

// Text made safe for XML: &, <, >, " escaped; characters XML 1.0 forbids (controls but tab) dropped.
std::string xml_text(std::string_view text);

// One run of text without formatting, and one in a monospaced font.
std::string plain_run(std::string_view text);
std::string code_run(std::string_view text);

// Runs for inline Markdown: **bold**, __bold__, *italic*, _italic_, ~~strike~~, `code`, $TeX$ as
// linear text, [text](url) as its text, images as their alternative text. `bold` makes all runs bold.
std::string inline_runs(std::string_view text, bool bold);

inline constexpr std::string_view kContentTypesXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)";

inline constexpr std::string_view kPackageRelsXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

inline constexpr std::string_view kDocumentRelsXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";

// Normal, Title, Heading 1-6, the list, quote and table styles the converter names.
extern const std::string kStylesXml;

}  // namespace vmr::service::ai
