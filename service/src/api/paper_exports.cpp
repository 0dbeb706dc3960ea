/*
 * Builds the downloadable export of a list of papers, looking up each id under the caller's user
 * id. export_papers picks one of two paths: the ZIP path opens each stored PDF in turn and writes
 * it to a scratch file, while the reference path loads the paper records and formats them as text
 * in memory. Both skip ids that are no longer found, and any other failure ends the whole export.
 * The download headers are added in one place, after either path has succeeded.
 */
#include "api/paper_exports.h"

#include <set>

#include "api/download_names.h"
#include "imports/file_naming.h"
#include "imports/references.h"
#include "imports/zip_writer.h"
#include "library/library.h"
#include "library/paper_store.h"
#include "library/stored_pdf.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;

Outcome<std::vector<library::Paper>> papers_of(const ApiContext& context, std::int64_t user_id,
                                               const std::vector<std::int64_t>& ids) {
  // All lookups run on one connection, and the papers keep the order of `ids`.
  return context.database.with_connection(
      [&](db::Connection& connection) -> Outcome<std::vector<library::Paper>> {
        std::vector<library::Paper> papers;
        for (std::int64_t id : ids) {
          vmr::Result<std::optional<library::StoredPaper>> found =
              library::find_paper(connection, user_id, id);
          if (!found) return http::internal_error(found.error(), "exporting papers");
          // An id that isn't found is no error, so the result can be shorter than `ids`, or empty.
          if (found.value()) papers.push_back(std::move(found.value()->paper));
        }
        return papers;
      });
}

// Makes a file name fit for a ZIP entry and records it in `taken`. Separators become "_", so
// "a/b.pdf" is stored as "a_b.pdf" and creates no folder; a name that is empty or a dot entry
// becomes "paper.pdf".
std::string archive_name(const std::string& filename, std::set<std::string>& taken) {
  std::string name = filename;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "paper.pdf";
  std::string unique = name;
  // Each try numbers the plain name again, not the last attempt, so a third "a.pdf" gets the
  // number 3 and suffixes don't pile up. `taken` holds keys from name_key, so lookup and insert
  // must both go through it.
  for (int number = 2; taken.contains(imports::name_key(unique)); ++number) {
    unique = imports::numbered_name(name, number);
  }
  taken.insert(imports::name_key(unique));
  return unique;
}

Outcome<Reply> zip_reply(const ApiContext& context, std::int64_t user_id,
                         const std::vector<std::int64_t>& ids) {
  vmr::Result<vmr::UniqueFd> archive = context.library->files().scratch_file();
  if (!archive) return http::internal_error(archive.error(), "exporting a ZIP");
  imports::ZipWriter zip(archive.value().get());
  std::set<std::string> taken;
  for (std::int64_t id : ids) {
    Outcome<library::StoredPdf> pdf =
        library::open_stored_pdf(context.database, context.library->files(), user_id, id);
    if (!pdf) {
      // Only a 404 is skipped. Any other problem fails the export, so that a PDF that couldn't be
      // opened isn't silently missing from the ZIP.
      if (pdf.problem().status == 404) continue;  // deleted since
      return std::move(pdf).problem();
    }
    std::string name = archive_name(pdf.value().paper.filename, taken);
    if (vmr::Status added = zip.add(name, pdf.value().file.get(), pdf.value().paper.created_at); !added) {
      return http::internal_error(added.error(), "exporting a ZIP");
    }
  }
  // The writer works on the descriptor that `archive` owns, so finish must come before `archive`
  // is moved into the reply.
  if (vmr::Status finished = zip.finish(); !finished)
    return http::internal_error(finished.error(), "exporting a ZIP");
  vmr::Result<Reply> reply = Reply::file_from(std::move(archive).value(), "application/zip");
  if (!reply) return http::internal_error(reply.error(), "exporting a ZIP");
  return std::move(reply).value();
}

Outcome<Reply> text_reply(const ApiContext& context, std::int64_t user_id,
                          const std::vector<std::int64_t>& ids, ExportFormat format) {
  Outcome<std::vector<library::Paper>> papers = papers_of(context, user_id, ids);
  if (!papers) return std::move(papers).problem();
  Reply reply;
  if (format == ExportFormat::bib) {
    reply.content_type = "application/x-bibtex; charset=utf-8";
    reply.body = imports::to_bibtex(papers.value());
  } else {
    reply.content_type = "application/x-research-info-systems; charset=utf-8";
    reply.body = imports::to_ris(papers.value());
  }
  return reply;
}

}  // namespace

// The match is exact: "zip" is accepted, while "ZIP" or an empty name gives nullopt.
std::optional<ExportFormat> export_format(std::string_view name) {
  if (name == "zip") return ExportFormat::zip;
  if (name == "bib") return ExportFormat::bib;
  if (name == "ris") return ExportFormat::ris;
  return std::nullopt;
}

std::string_view default_export_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::zip:
      return "renamed_papers.zip";
    case ExportFormat::bib:
      return "references.bib";
    case ExportFormat::ris:
      return "references.ris";
  }
  // Reached only by a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new format isn't handled.
  return "references.bib";
}

Outcome<Reply> export_papers(const ApiContext& context, std::int64_t user_id,
                             const std::vector<std::int64_t>& paper_ids, ExportFormat format) {
  Outcome<Reply> reply = format == ExportFormat::zip ? zip_reply(context, user_id, paper_ids)
                                                     : text_reply(context, user_id, paper_ids, format);
  // A failed outcome holds no reply to put headers on, so it leaves here.
  if (!reply) return reply;
  reply.value().with_header("Content-Disposition",
                            content_disposition("attachment", default_export_name(format)));
  reply.value().with_header("Cache-Control", "no-store");
  return reply;
}

}  // namespace vmr::service::api
