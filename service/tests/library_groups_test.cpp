// The group tree over HTTP: the system group, tree order and sibling order, moves with positions,
// moves that would make a cycle, name rules, and what deleting a group takes with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// These tests drive the group endpoints of a running service as one signed-in user and compare the
// whole tree after each change. outline() flattens GET /api/groups into short strings, so that one
// comparison covers names, nesting, list order and sort_order together. move() wraps the PATCH
// that sets parent and position. Each test gets its own service and user, so a fresh tree holds
// just the system group.
class GroupsTest : public ::testing::Test {
 protected:
  // (name, sort_order) of every group in list order, with "^" marking children by depth.
  std::vector<std::string> outline() const {
    std::vector<std::string> lines;
    // One answer serves both the loop and the parent lookups below, so depths and order come from
    // the same snapshot of the tree.
    json groups = ana_.get("/api/groups").body;
    for (const json& group : groups) {
      int depth = 0;
      // Climbs the parent_id links to a root and counts the steps: a root group has depth 0, a
      // child of A has depth 1. `parent` is a copy, so the climb leaves `groups` untouched.
      for (json parent = group; !parent.at("parent_id").is_null(); ++depth) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const json& g) { return g.at("id") == parent.at("parent_id"); });
        parent = *it;
      }
      // A group A1 that is the first child of a root group A gives "^A1:0".
      lines.push_back(std::string(depth, '^') + group.at("name").get<std::string>() + ":" +
                      std::to_string(group.at("sort_order").get<int>()));
    }
    return lines;
  }

  // `parent` and `position` are json so that a test can pass nullptr: a null parent means the root
  // level, and a null position means the end of the list.
  LibraryAnswer move(std::int64_t id, json parent, json position) const {
    return ana_.patch("/api/groups/" + std::to_string(id) + "/move",
                      {{"parent_id", parent}, {"position", position}});
  }

  // The service must be declared before the client: members are initialised in this order, and the
  // client's constructor already registers its user on the service.
  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
};

TEST_F(GroupsTest, EveryUserHasOneSystemGroupThatCannotBeRenamedMovedOrDeleted) {
  json groups = ana_.get("/api/groups").body;
  // A fatal check, because the lines below index groups[0].
  ASSERT_EQ(groups.size(), 1u);
  // The id is copied from the answer because it isn't known beforehand. The other fields must
  // match exactly, and an extra or absent key fails the comparison too.
  EXPECT_EQ(groups[0], (json{{"id", groups[0].at("id")},
                             {"name", "未分类"},
                             {"parent_id", nullptr},
                             {"sort_order", -1},
                             {"paper_count", 0},
                             {"is_system", true}}));
  std::int64_t system = groups[0].at("id");
  std::string path = "/api/groups/" + std::to_string(system);
  std::int64_t other = ana_.create_group("其他");

  EXPECT_EQ(ana_.patch(path, {{"name", "x"}}).detail(), "系统分组不能重命名");
  EXPECT_EQ(move(system, other, 0).detail(), "系统分组不能移动");
  LibraryAnswer deleted = ana_.del(path);
  EXPECT_EQ(deleted.status, 403);
  EXPECT_EQ(deleted.detail(), "系统分组不能删除");
  // Subgroups may live inside it, and it stays the only system group.
  ana_.create_group("收件子分组", system);
  // The subgroup was created after 其他 but is listed first, since a group's children follow it
  // directly. The system group's -1 takes no place in the numbering: the first ordinary root group
  // still gets 0.
  EXPECT_EQ(outline(), (std::vector<std::string>{"未分类:-1", "^收件子分组:0", "其他:0"}));
}

TEST_F(GroupsTest, ListIsInTreeOrderWithSiblingsInCreationOrder) {
  std::int64_t a = ana_.create_group("A");
  ana_.create_group("B");
  ana_.create_group("A1", a);
  ana_.create_group("A2", a);
  ana_.create_group("C");
  // The calls came in the order A, B, A1, A2, C, while the list goes depth first. Numbers count
  // separately under each parent, so A1 and A are both 0, and C gets 2 as the third ordinary root
  // group.
  EXPECT_EQ(outline(), (std::vector<std::string>{"未分类:-1", "A:0", "^A1:0", "^A2:1", "B:1", "C:2"}));

  LibraryAnswer created = ana_.post("/api/groups", {{"name", "  trimmed  "}});
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.body.at("name"), "trimmed");
  // Leaving parent_id out when creating puts the group at the root. The move endpoint differs:
  // there the field is required.
  EXPECT_TRUE(created.body.at("parent_id").is_null());
}

TEST_F(GroupsTest, MovesPlaceTheGroupAtItsPositionAndRenumberBothSiblingLists) {
  std::int64_t a = ana_.create_group("A");
  std::int64_t b = ana_.create_group("B");
  std::int64_t c = ana_.create_group("C");
  std::int64_t b1 = ana_.create_group("B1", b);
  std::int64_t system = ana_.system_group();

  struct Case {
    std::int64_t id;
    json parent;
    json position;
    std::vector<std::string> outline;
  };
  // The cases build on each other, each starting from the tree the previous one left, so they
  // can't be reordered. Before the first the tree is A:0, B:1 with ^B1:0, and C:2. In the second,
  // A leaves the root, which closes the gap (B goes from 2 to 1), and enters B at 0, which pushes
  // B1 from 0 to 1.
  const Case cases[] = {
      {c, nullptr, 0, {"未分类:-1", "C:0", "A:1", "B:2", "^B1:0"}},
      {a, b, 0, {"未分类:-1", "C:0", "B:1", "^A:0", "^B1:1"}},
      {c, b, 99, {"未分类:-1", "B:0", "^A:0", "^B1:1", "^C:2"}},             // past the end: appended
      {b1, nullptr, nullptr, {"未分类:-1", "B:0", "^A:0", "^C:1", "B1:1"}},  // no position: appended
      {b1, system, 0, {"未分类:-1", "^B1:0", "B:0", "^A:0", "^C:1"}},        // into the system group
  };
  for (const Case& c_ : cases) {
    // The last outline line labels a failure; it differs from case to case.
    SCOPED_TRACE(c_.outline.back());
    LibraryAnswer moved = move(c_.id, c_.parent, c_.position);
    EXPECT_EQ(moved.status, 200) << moved.detail();
    // c_.parent is json, so this one line compares with null for the root and with an id
    // otherwise.
    EXPECT_EQ(moved.body.at("parent_id"), c_.parent);
    EXPECT_EQ(outline(), c_.outline);
  }
}

TEST_F(GroupsTest, MoveUnderItselfOrItsDescendantIsRefusedAndChangesNothing) {
  std::int64_t a = ana_.create_group("A");
  std::int64_t a1 = ana_.create_group("A1", a);
  std::int64_t a11 = ana_.create_group("A11", a1);
  ana_.create_group("B");
  json before = ana_.get("/api/groups").body;

  // Covers the group itself, its child and its grandchild, so a check of the direct parent alone
  // would not pass.
  for (std::int64_t target : {a, a1, a11}) {
    LibraryAnswer refused = move(a, target, 0);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), "不能把分组移到它自己或它的子分组里");
  }
  // A negative position is refused, whereas one past the end, such as 99 in the test above, is
  // accepted and appends.
  EXPECT_EQ(move(a, nullptr, -1).status, 400);
  // A missing parent_id is an error and isn't read as null, which would move the group to the
  // root.
  LibraryAnswer no_parent = ana_.patch("/api/groups/" + std::to_string(a) + "/move", {{"position", 0}});
  EXPECT_EQ(no_parent.status, 400);
  EXPECT_EQ(ana_.get("/api/groups").body, before);
}

TEST_F(GroupsTest, GroupNamesAreChecked) {
  struct Case {
    std::string name;
    const char* detail;
  };
  // " \t " counts as empty because blanks at the ends are trimmed first. The newline in "a\nb"
  // stands inside the name, so trimming doesn't remove it. 101 characters is one over the limit;
  // the limit itself, 100, is accepted below.
  const Case cases[] = {
      {"", "分组名称不能为空"},
      {" \t ", "分组名称不能为空"},
      {"a\nb", "分组名称不能包含换行或控制字符"},
      {std::string(101, 'x'), "分组名称不能超过 100 个字符"},
  };
  std::int64_t group = ana_.create_group("保留");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Creating and renaming must give the same message for the same bad name.
    EXPECT_EQ(ana_.post("/api/groups", {{"name", c.name}}).detail(), c.detail);
    EXPECT_EQ(ana_.patch("/api/groups/" + std::to_string(group), {{"name", c.name}}).detail(), c.detail);
  }
  EXPECT_EQ(ana_.post("/api/groups", {{"name", 7}}).status, 400);
  EXPECT_EQ(ana_.post("/api/groups", {{"name", "x"}, {"parent_id", "1"}}).status, 400);
  EXPECT_EQ(ana_.post("/api/groups", {{"name", std::string(100, 'x')}}).status, 201);
  LibraryAnswer renamed = ana_.patch("/api/groups/" + std::to_string(group), {{"name", "新名字"}});
  EXPECT_EQ(renamed.body.at("name"), "新名字");
  // The three are the system group, the renamed group and the one with the 100-character name, so
  // none of the refused requests created a group.
  EXPECT_EQ(ana_.get("/api/groups").body.size(), 3u);
}

TEST_F(GroupsTest, DeletingAGroupTakesItsSubgroupsTheirPapersAndFilesAndNothingElse) {
  std::int64_t a = ana_.create_group("A");
  std::int64_t a1 = ana_.create_group("A1", a);
  std::int64_t a11 = ana_.create_group("A11", a1);
  std::int64_t b = ana_.create_group("B");
  // The same bytes go into three groups and must give three stored files. Otherwise deleting two
  // of the papers could take the file of the third.
  std::string pdf = make_pdf();
  json in_a = ana_.upload_pdf(a, "a.pdf", pdf);
  json in_a11 = ana_.upload_pdf(a11, "a11.pdf", pdf);
  json in_b = ana_.upload_pdf(b, "b.pdf", pdf);
  ASSERT_EQ(stored_files(service_, ana_.user_id()).size(), 3u);

  LibraryAnswer deleted = ana_.del("/api/groups/" + std::to_string(a));
  ASSERT_EQ(deleted.status, 200) << deleted.detail();
  // Array order counts in this comparison: the deleted group comes first, then its descendants
  // downwards.
  EXPECT_EQ(deleted.body, (json{{"deleted", {a, a1, a11}}}));

  // B keeps sort_order 1 although A, which had 0, is gone. Deleting leaves the gap, unlike a move,
  // which renumbers.
  EXPECT_EQ(outline(), (std::vector<std::string>{"未分类:-1", "B:1"}));
  for (const json& paper : {in_a, in_a11}) {
    EXPECT_EQ(ana_.get("/api/papers/" + std::to_string(paper.at("id").get<int>())).status, 404);
  }
  EXPECT_EQ(ana_.get("/api/papers/" + std::to_string(in_b.at("id").get<int>())).status, 200);
  EXPECT_EQ(stored_files(service_, ana_.user_id()).size(), 1u);
  // The storage count must have dropped by both deleted papers, leaving just the size of the one
  // in B.
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()), in_b.at("size").get<std::int64_t>());
  EXPECT_EQ(ana_.get("/api/groups/" + std::to_string(a1) + "/papers").status, 404);
  EXPECT_EQ(ana_.del("/api/groups/" + std::to_string(a)).status, 404);
}

}  // namespace
}  // namespace vmr::service::testing
