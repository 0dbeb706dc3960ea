/*
 * Fills one account's library with sample groups, generated PDFs and marks. The account is found
 * by email, then the groups are ensured, then each paper and, where there are some for it, its
 * marks. Each of these steps looks at what is present and adds only what it misses, so a second
 * run on a complete library adds nothing. Group ids are kept in the order of the group table, and
 * the papers refer to groups by their position in it. The first error ends the run and is
 * returned, without undoing the earlier steps here.
 */
#include "library/demo_library.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "accounts/user_store.h"
#include "library/annotations.h"
#include "library/pdf_writer.h"

namespace vmr::service::library {
namespace {

// A parent's index must be smaller than the group's own, because ensure_groups takes the parent's
// id from those it has collected so far.
struct DemoGroup {
  const char* name;
  std::optional<std::size_t> parent;  // index into kGroups
};

// The order counts twice: parents come before their children, and papers name their group by its
// position here. Entries 1 and 2 have parent 0, so they go under the first group. Inserting an
// entry in the middle shifts the later ones, and the indexes in demo_papers must follow.
constexpr DemoGroup kGroups[] = {
    {"机器学习", std::nullopt},
    {"Transformer", 0},
    {"强化学习", 0},
    {"材料科学", std::nullopt},
};

struct DemoPaper {
  std::size_t group;  // index into kGroups
  // Also the key by which ensure_paper recognises a paper already stored and by which its marks
  // are found. After a rename, a library that holds the old name gets the paper a second time.
  const char* filename;
  bool favorite;
  // The PDF is generated from this when the paper is added, so a change here does not reach papers
  // already stored.
  SamplePaper content;
};

// Gives the same six paragraphs for every paper, with the topic in the first, the method in the
// first and third, and the data in the fourth.
std::vector<std::string> body(std::string_view topic, std::string_view method, std::string_view data) {
  // Copied into strings so that the pieces can be joined with +.
  std::string t(topic), m(method), d(data);
  return {
      "Research on " + t +
          " has grown quickly over the last decade. Early work relied on hand-crafted "
          "rules and small collections, which made results hard to compare. This paper revisits the problem "
          "with " +
          m +
          " and a careful evaluation protocol, so that each claim can be checked against a "
          "common baseline.",
      "We build on a large body of related work. Prior studies differ in the data they use, in how they "
      "tune their models and in the metrics they report. We summarise these choices and show that several "
      "reported gains shrink once the same budget is given to every method.",
      "Our method combines " + m +
          " with a simple training schedule. Inputs are normalised, split into "
          "fixed-size units and processed in batches. We keep every design decision configurable and report "
          "the "
          "settings used for each experiment in the appendix.",
      "Experiments use " + d +
          ". We repeat every run with five random seeds and report the mean and the "
          "standard deviation. All numbers in the tables come from the same code base and the same hardware.",
      "The results show consistent improvements over the strongest baseline, with the largest gains on the "
      "hardest subsets. Ablations confirm that each component contributes, and that the improvements do not "
      "come from a larger budget alone.",
      "We discuss limitations and future directions: the evaluation covers a limited set of conditions, and "
      "the cost of training remains high. We release our code and data splits to make the study easy to "
      "reproduce.",
  };
}

// The leading number of each entry is an index into kGroups: two papers go to group 1, one to
// group 2, one straight into the top-level group 0 and two to group 3. The first paper's abstract
// is quoted by demo_marks, so rewording it can move its lines away from the rectangles there.
std::vector<DemoPaper> demo_papers() {
  return {
      {1,
       "Attention_Mechanisms_for_Neural_Machine_Translation.pdf",
       true,
       {"Attention Mechanisms for Neural Machine Translation",
        {"Lin Wang", "Maria Garcia", "Kenji Sato"},
        "10.5555/vmr.2019.0117",
        2019,
        "We study attention mechanisms for neural machine translation and compare additive, multiplicative "
        "and multi-head attention under one training budget. Multi-head attention gives the best quality on "
        "long sentences.",
        body("neural machine translation", "multi-head attention", "three public translation benchmarks"),
        8}},
      {1,
       "Efficient_Transformers_Survey.pdf",
       false,
       {"Efficient Transformers: A Survey of Sparse Attention",
        {"Ana Lima", "Wei Zhang"},
        "10.5555/vmr.2022.0342",
        2022,
        "Self-attention scales quadratically with the sequence length. We survey sparse, low-rank and "
        "kernel-based attention and compare their speed and quality on long documents.",
        body("efficient transformers", "sparse attention", "long-document classification tasks"),
        12}},
      {2,
       "Deep_Reinforcement_Learning_for_Robot_Navigation.pdf",
       false,
       {"Deep Reinforcement Learning for Robot Navigation",
        {"Sofia Rossi", "Hao Chen"},
        "10.5555/vmr.2021.0088",
        2021,
        "We train navigation policies with deep reinforcement learning in simulation and transfer them to a "
        "real robot. Curriculum learning and domain randomisation close most of the gap.",
        body("robot navigation", "deep reinforcement learning", "simulated and real indoor environments"),
        6}},
      {0,
       "Self_Supervised_Representation_Learning_Survey.pdf",
       false,
       {"A Survey of Self-Supervised Representation Learning",
        {"Jonas Berg", "Priya Nair", "Li Na"},
        "10.5555/vmr.2023.0505",
        2023,
        "Self-supervised learning builds representations from unlabelled data. We organise contrastive, "
        "predictive and generative approaches and compare them on common benchmarks.",
        body("representation learning", "contrastive learning", "image and text benchmarks"),
        5}},
      {3,
       "High_Entropy_Alloys_Mechanical_Properties.pdf",
       true,
       {"High Entropy Alloys: Mechanical Properties and Microstructure",
        {"Elena Petrova", "Tom Fischer"},
        "10.5555/vmr.2020.0761",
        2020,
        "We relate the microstructure of high entropy alloys to their strength and ductility, using "
        "electron microscopy and first principles calculations.",
        body("high entropy alloys", "first principles calculations", "twelve alloy compositions"),
        4}},
      {3,
       "Perovskite_Solar_Cells_Stability.pdf",
       false,
       {"Perovskite Solar Cells: Stability and Efficiency",
        {"Yuki Tanaka", "Omar Haddad"},
        "10.5555/vmr.2024.0019",
        2024,
        "Perovskite solar cells reach high efficiency but degrade quickly. We study encapsulation and "
        "interface layers that keep ninety percent of the efficiency after one thousand hours.",
        body("perovskite solar cells", "interface engineering", "accelerated ageing tests"),
        3}},
  };
}

// The marks of one demo paper, by its file name.
struct DemoMarks {
  // Must equal a DemoPaper filename exactly; an entry that matches none is never used.
  const char* filename;
  // Their id and paper_id stay 0 here, since Annotations::create sets both on its own copy.
  std::vector<Annotation> marks;
};

// Builds a mark with one rectangle on page 1. These values do not pass through
// read_new_annotation, and create checks only the paper and the page, so the colour must be
// spelled as in kAnnotationColors and a comment given only to a note.
Annotation demo_mark(AnnotationKind kind, const char* color, PageRect rect, const char* text,
                     std::optional<std::string> comment = std::nullopt) {
  Annotation mark;
  mark.page = 1;
  mark.kind = kind;
  mark.color = color;
  mark.rects = {rect};
  mark.text = text;
  mark.comment = std::move(comment);
  return mark;
}

// Marks on the first demo paper's abstract, placed on its lines as the PDF writer lays them out.
std::vector<DemoMarks> demo_marks() {
  // The rectangles share the left edge 0.121 and the height 0.0152, and their tops lie about 0.019
  // apart, one text line each: 0.2564, 0.2753, 0.2943. The widths follow the marked words; the
  // last mark ends at 0.121 + 0.5797 = 0.7007 of the page width.
  return {{"Attention_Mechanisms_for_Neural_Machine_Translation.pdf",
           {
               demo_mark(AnnotationKind::note, "#2563EB", {0.121, 0.2564, 0.2996, 0.0152},
                         "We study attention mechanisms", "对比三种注意力机制：加性、乘性与多头。"),
               demo_mark(AnnotationKind::underline, "#0055DA", {0.121, 0.2753, 0.4532, 0.0152},
                         "additive, multiplicative and multi-head attention"),
               demo_mark(AnnotationKind::highlight, "#FFD400", {0.121, 0.2943, 0.5797, 0.0152},
                         "Multi-head attention gives the best quality on long sentences."),
           }}};
}

vmr::Result<std::int64_t> demo_user_id(db::Database& database, std::string_view email) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::int64_t> {
    vmr::Result<std::optional<accounts::UserRecord>> user = accounts::find_user_by_email(connection, email);
    if (!user) return user.error();
    // Seeding does not create the account, so it must exist before seed_demo_library is called.
    if (!user.value()) return vmr::Error{"the demo account does not exist"};
    return user.value()->user.id;
  });
}

// Turns a refusal of the HTTP-facing classes into the plain error that seeding returns: the detail
// is kept behind a note of the step that failed, and the status is dropped.
vmr::Error failed(const http::Problem& problem, std::string_view what) {
  return vmr::Error{std::string(what) + ": " + problem.detail};
}

// The ids of the demo groups, created where missing.
vmr::Result<std::vector<std::int64_t>> ensure_groups(Groups& groups, std::int64_t user_id) {
  // Entry i is the id of kGroups[i], so each turn of the loop must push exactly one id, whether
  // the group was found or created.
  std::vector<std::int64_t> ids;
  for (const DemoGroup& demo : kGroups) {
    std::optional<std::int64_t> parent;
    // For the group at index 2, whose parent is 0, this takes ids[0], pushed on the first turn.
    if (demo.parent) parent = ids[*demo.parent];
    http::Outcome<std::vector<Group>> existing = groups.list(user_id);
    if (!existing) return failed(existing.problem(), "listing the demo groups");
    auto found = std::find_if(existing.value().begin(), existing.value().end(), [&](const Group& group) {
      // The parent has to match as well, so a group of the same name elsewhere in the tree is not
      // mistaken for the demo one. For a top-level group parent is empty, and two empty optionals
      // compare equal.
      return group.name == demo.name && group.parent_id == parent;
    });
    if (found != existing.value().end()) {
      ids.push_back(found->id);
      continue;
    }
    http::Outcome<Group> created = groups.create(user_id, demo.name, parent);
    if (!created) return failed(created.problem(), "creating a demo group");
    ids.push_back(created.value().id);
  }
  return ids;
}

// Stores the demo paper and gives its id.
vmr::Result<std::int64_t> add_paper(Library& library, std::int64_t user_id, std::int64_t group_id,
                                    const DemoPaper& demo) {
  // The steps depend on their order: the bytes are written, the file is finished, its metadata is
  // read back through its path, and only then is it handed over to be stored.
  vmr::Result<IncomingFile> file = library.files().receive(user_id);
  if (!file) return file.error();
  IncomingFile& incoming = file.value();
  // Lives outside the callback, which can return only a bool, so that the reason for a failed
  // write is not lost.
  vmr::Status status = vmr::Ok{};
  vmr::Status written = write_sample_paper(demo.content, [&](std::string_view bytes) {
    status = incoming.write(bytes);
    return status.ok();
  });
  // Looked at before written, because a storage failure also stops the PDF writer, and this status
  // holds the actual cause.
  if (!status) return status.error();
  if (!written) return written.error();
  if (vmr::Status finished = incoming.finish(); !finished) return finished.error();
  // Read from the finished file and not copied from demo.content, so the stored metadata is what
  // the reader finds in the PDF.
  vmr::Result<PdfMetadata> metadata = read_pdf_metadata(incoming.path());
  if (!metadata) return vmr::Error{"a demo PDF cannot be read back: " + metadata.error().message};

  std::vector<ReceivedPaper> received;
  // incoming refers to the value inside file, so this move empties that too; neither may be used
  // afterwards.
  received.push_back(ReceivedPaper{std::move(incoming), demo.filename, std::move(metadata).value()});
  http::Outcome<std::vector<Paper>> added = library.papers().add(user_id, group_id, received);
  if (!added) return failed(added.problem(), "storing a demo paper");
  // One file was passed in, so the first paper of the answer is the one just stored.
  std::int64_t id = added.value().front().id;
  // A separate step after storing, since set_favorite needs the paper's id.
  if (demo.favorite) {
    http::Outcome<Paper> marked = library.papers().set_favorite(user_id, id, true);
    if (!marked) return failed(marked.problem(), "marking a demo favourite");
  }
  return id;
}

// The id of the demo paper in its group, added when missing.
vmr::Result<std::int64_t> ensure_paper(Library& library, std::int64_t user_id, std::int64_t group_id,
                                       const DemoPaper& demo) {
  http::Outcome<std::vector<Paper>> present = library.papers().in_group(user_id, group_id);
  if (!present) return failed(present.problem(), "listing demo papers");
  auto found = std::find_if(present.value().begin(), present.value().end(),
                            [&](const Paper& paper) { return paper.filename == demo.filename; });
  // The file name alone decides. A paper found this way is left as it is, so a favourite flag that
  // the user has changed is not set again.
  if (found != present.value().end()) return found->id;
  return add_paper(library, user_id, group_id, demo);
}

// Gives the demo paper its marks when it has none (new, or from a library seeded before marks existed).
vmr::Status ensure_marks(Annotations& annotations, std::int64_t user_id, std::int64_t paper_id,
                         const std::vector<Annotation>& marks) {
  http::Outcome<std::vector<Annotation>> present = annotations.list(user_id, paper_id);
  if (!present) return failed(present.problem(), "listing demo annotations");
  // A single mark of any origin is enough to skip the paper, which keeps repeated runs from adding
  // duplicates. If all its marks have been deleted, the next run adds them again.
  if (!present.value().empty()) return vmr::Ok{};
  for (const Annotation& mark : marks) {
    http::Outcome<Annotation> added = annotations.create(user_id, paper_id, mark);
    if (!added) return failed(added.problem(), "adding a demo annotation");
  }
  return vmr::Ok{};
}

}  // namespace

vmr::Status seed_demo_library(Library& library, db::Database& database, std::string_view email) {
  vmr::Result<std::int64_t> user_id = demo_user_id(database, email);
  if (!user_id) return user_id.error();
  vmr::Result<std::vector<std::int64_t>> groups = ensure_groups(library.groups(), user_id.value());
  if (!groups) return groups.error();
  // Annotations keeps references to the clock and the database, so the clock is declared first and
  // outlives it.
  common::SystemClock clock;
  Annotations annotations(database, clock);
  std::vector<DemoMarks> marks = demo_marks();
  for (const DemoPaper& demo : demo_papers()) {
    // Works because ensure_groups returns the ids in the order of kGroups: a paper with group 3
    // gets the id of the fourth entry.
    std::int64_t group_id = groups.value()[demo.group];
    vmr::Result<std::int64_t> paper_id = ensure_paper(library, user_id.value(), group_id, demo);
    if (!paper_id) return paper_id.error();
    auto paper_marks = std::find_if(marks.begin(), marks.end(), [&](const DemoMarks& entry) {
      // Both sides are const char*, and a plain == would compare their addresses; the string_view
      // makes it compare the characters.
      return std::string_view(entry.filename) == demo.filename;
    });
    // Reached once the paper itself is in place, so a paper without sample marks needs nothing
    // more.
    if (paper_marks == marks.end()) continue;
    if (vmr::Status marked = ensure_marks(annotations, user_id.value(), paper_id.value(), paper_marks->marks);
        !marked) {
      return marked;
    }
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::library
