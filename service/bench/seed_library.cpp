// Seeds a data directory for the library benchmark: a new account, a large group of papers with
// varied, realistic metadata ("Bench 10k" for 10 000 papers) and a small group to switch to ("Bench
// small", 24 papers). The account goes through the service's own user store and password hasher, the
// groups through the library's rules and the papers through the paper store, so the service started
// on the directory afterwards serves them as its own. The papers have records only, no PDF files:
// listing and filtering never read the files.
//
//   vmr_seed_library DATA_DIR EMAIL COUNT
//
// The password comes from the environment variable VMR_SEED_PASSWORD, else from the first line of
// standard input (never from the command line, where other users of the machine could read it).
// Prints one JSON line on success:
//   {"user_id": 1, "groups": [{"id": 2, "name": "Bench 10k", "papers": 10000},
//                             {"id": 3, "name": "Bench small", "papers": 24}]}
// Exit codes: 0 done, 1 failed (each group is stored whole or not at all), 2 bad arguments.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/rules.h"
#include "accounts/user_store.h"
#include "app/data_dir.h"
#include "app/service.h"
#include "common/clock.h"
#include "db/database.h"
#include "db/transaction.h"
#include "library/library.h"
#include "library/paper_store.h"
#include "library/papers.h"
#include "security/password_hasher.h"
#include "security/random.h"

namespace {

using namespace vmr::service;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::int64_t kMaxPapers = 1'000'000;
constexpr int kSmallGroupPapers = 24;
constexpr const char* kPasswordVariable = "VMR_SEED_PASSWORD";
constexpr const char* kUsage =
    "usage: vmr_seed_library DATA_DIR EMAIL COUNT\n"
    "  the password is read from VMR_SEED_PASSWORD, else from the first line of standard input\n";

struct Arguments {
  std::filesystem::path data_dir;
  std::string email;  // normalised
  std::int64_t count = 0;
};

vmr::Result<Arguments> parse_arguments(int argc, char** argv) {
  if (argc != 4) return vmr::Error{"expected three arguments"};
  Arguments arguments;
  arguments.data_dir = argv[1];
  if (arguments.data_dir.empty()) return vmr::Error{"DATA_DIR is empty"};
  http::Outcome<std::string> email = accounts::normalize_email(argv[2]);
  if (!email) return vmr::Error{"EMAIL: " + email.problem().detail};
  arguments.email = std::move(email).value();
  std::string_view count = argv[3];
  auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), arguments.count);
  if (error != std::errc{} || end != count.data() + count.size() || arguments.count < 1 ||
      arguments.count > kMaxPapers) {
    return vmr::Error{"COUNT must be a whole number from 1 to " + std::to_string(kMaxPapers)};
  }
  return arguments;
}

// Turns terminal echo off while it lives, so a password typed at a prompt is not shown.
class HiddenInput {
 public:
  HiddenInput() {
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (active_) std::fputs("password: ", stderr);
  }
  ~HiddenInput() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    std::fputs("\n", stderr);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

vmr::Result<std::string> read_password() {
  std::string password;
  if (const char* from_environment = std::getenv(kPasswordVariable); from_environment != nullptr) {
    password = from_environment;
  } else {
    HiddenInput hidden;
    if (!std::getline(std::cin, password)) return vmr::Error{"no password on standard input"};
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  http::Outcome<std::string> checked = accounts::check_new_password(password);
  if (!checked) return vmr::Error{"password: " + checked.problem().detail};
  return std::move(checked).value();
}

// ---- Paper metadata: drawn from fixed word lists by a fixed-seed generator, so every run seeds the
// same library.

struct Phrase {
  const char* en;
  const char* zh;
};

constexpr std::array kMethods = {
    Phrase{"Sparse Attention", "稀疏注意力"},
    Phrase{"Graph Neural Networks", "图神经网络"},
    Phrase{"Contrastive Learning", "对比学习"},
    Phrase{"Diffusion Models", "扩散模型"},
    Phrase{"Reinforcement Learning", "强化学习"},
    Phrase{"Bayesian Optimization", "贝叶斯优化"},
    Phrase{"Transfer Learning", "迁移学习"},
    Phrase{"Knowledge Distillation", "知识蒸馏"},
    Phrase{"Variational Autoencoders", "变分自编码器"},
    Phrase{"Federated Learning", "联邦学习"},
    Phrase{"Density Functional Theory", "密度泛函理论"},
    Phrase{"Molecular Dynamics", "分子动力学"},
    Phrase{"Finite Element Analysis", "有限元分析"},
    Phrase{"Mixed-Integer Programming", "混合整数规划"},
    Phrase{"Kalman Filtering", "卡尔曼滤波"},
    Phrase{"Topological Data Analysis", "拓扑数据分析"},
};

constexpr std::array kTasks = {
    Phrase{"Long-Document Retrieval", "长文档检索"},
    Phrase{"Protein Structure Prediction", "蛋白质结构预测"},
    Phrase{"Robot Navigation", "机器人导航"},
    Phrase{"Medical Image Segmentation", "医学图像分割"},
    Phrase{"Neural Machine Translation", "神经机器翻译"},
    Phrase{"Battery Materials Discovery", "电池材料发现"},
    Phrase{"Traffic Forecasting", "交通流预测"},
    Phrase{"Speech Recognition", "语音识别"},
    Phrase{"Perovskite Solar Cells", "钙钛矿太阳能电池"},
    Phrase{"High-Entropy Alloys", "高熵合金"},
    Phrase{"Climate Downscaling", "气候降尺度"},
    Phrase{"Drug-Target Interaction", "药物靶点相互作用"},
    Phrase{"Fraud Detection", "欺诈检测"},
    Phrase{"Power Grid Scheduling", "电网调度"},
};

// "{m}" and "{t}" stand for the method and the task.
constexpr std::array kPatterns = {
    Phrase{"{m} for {t}", "面向{t}的{m}"},
    Phrase{"Scalable {m} for {t}", "面向{t}的可扩展{m}"},
    Phrase{"{t} with {m}: A Survey", "基于{m}的{t}综述"},
    Phrase{"Revisiting {m} in {t}", "重新审视{t}中的{m}"},
    Phrase{"On the Robustness of {m} for {t}", "{m}在{t}中的鲁棒性研究"},
    Phrase{"Towards Efficient {t} via {m}", "通过{m}实现高效{t}"},
};

constexpr std::array kSubtitles = {
    "",
    "",
    "",
    ": A Benchmark Study",
    ": Theory and Practice",
    " at Scale",
    ": An Empirical Analysis",
    " under Distribution Shift",
};

constexpr std::array kGivenNames = {
    "Lin",    "Maria", "Kenji", "Ana",   "Wei",    "Sofia", "Hao",   "Jonas", "Priya",  "Na",
    "Elena",  "Tom",   "Yuki",  "Omar",  "Chloe",  "Ravi",  "Ming",  "Lucas", "Amara",  "Jie",
    "Ingrid", "Mateo", "Aiko",  "Samir", "Olivia", "Xin",   "Pavel", "Leila", "Daniel", "Hui",
};

constexpr std::array kFamilyNames = {
    "Wang",    "Garcia",  "Sato",   "Lima",   "Zhang",  "Rossi", "Chen",  "Berg",   "Nair",   "Li",
    "Petrova", "Fischer", "Tanaka", "Haddad", "Dubois", "Kumar", "Liu",   "Silva",  "Okafor", "Zhao",
    "Larsen",  "Lopez",   "Mori",   "Aziz",   "Brown",  "Yang",  "Novak", "Karimi", "Kim",    "Huang",
};

constexpr std::array kJournals = {
    "Nature Machine Intelligence",
    "Journal of Machine Learning Research",
    "IEEE Transactions on Pattern Analysis and Machine Intelligence",
    "Physical Review B",
    "Advanced Materials",
    "Bioinformatics",
    "Transportation Research Part C",
    "Acta Materialia",
    "Energy & Environmental Science",
    "Neural Computation",
    "计算机学报",
    "中国科学：信息科学",
};

constexpr std::array kDoiPrefixes = {"10.1038", "10.1109", "10.1016", "10.1103", "10.1093", "10.1145"};

class MetadataSource {
 public:
  explicit MetadataSource(std::uint64_t seed) : random_(seed) {}

  std::uint64_t below(std::uint64_t limit) { return random_() % limit; }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class List>
  auto pick(const List& list) {
    return list[below(list.size())];
  }

 private:
  std::mt19937_64 random_;
};

std::string replace_all(std::string text, std::string_view key, std::string_view value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

std::string fill(const char* pattern, const char* method, const char* task) {
  return replace_all(replace_all(pattern, "{m}", method), "{t}", task);
}

// The words of `title` joined by `separator`, at most `limit` words, punctuation dropped.
std::string title_slug(std::string_view title, char separator, std::size_t limit, bool lower) {
  std::string slug;
  std::size_t words = 0;
  bool in_word = false;
  for (char c : title) {
    bool word_char = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (!word_char) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      if (words == limit) break;
      if (words > 0) slug += separator;
      ++words;
      in_word = true;
    }
    slug += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
  }
  return slug;
}

std::vector<std::string> authors(MetadataSource& source) {
  std::vector<std::string> names;
  std::uint64_t count = 1 + source.below(6);
  for (std::uint64_t i = 0; i < count; ++i) {
    names.push_back(std::string(source.pick(kGivenNames)) + " " + source.pick(kFamilyNames));
  }
  return names;
}

// The file names people actually keep: author_year_title, a lower-case slug, an arXiv download name,
// the plain title or the Chinese title.
std::string file_name(MetadataSource& source, const library::Paper& paper, const std::string& title) {
  std::string family = paper.authors.front().substr(paper.authors.front().find(' ') + 1);
  std::string year = std::to_string(paper.year.value_or(2020));
  switch (source.below(10)) {
    case 0:
    case 1:
      return year + "-" + title_slug(title, '-', 6, true) + ".pdf";
    case 2: {
      char arxiv[32];
      std::snprintf(arxiv, sizeof arxiv, "%02d%02d.%05dv%d", static_cast<int>(*paper.year % 100),
                    static_cast<int>(1 + source.below(12)), static_cast<int>(source.below(100'000)),
                    static_cast<int>(1 + source.below(3)));
      return std::string(arxiv) + ".pdf";
    }
    case 3:
      return title + ".pdf";
    case 4:
      if (paper.title_zh) return *paper.title_zh + ".pdf";
      [[fallthrough]];
    default:
      return family + "_" + year + "_" + title_slug(title, '_', 8, false) + ".pdf";
  }
}

library::StoredPaper make_paper(MetadataSource& source, std::int64_t group_id, std::int64_t created_at) {
  library::StoredPaper stored;
  library::Paper& paper = stored.paper;
  paper.group_id = group_id;
  Phrase pattern = source.pick(kPatterns);
  Phrase method = source.pick(kMethods);
  Phrase task = source.pick(kTasks);
  std::string title = fill(pattern.en, method.en, task.en) + source.pick(kSubtitles);
  // Recent years are the most common: the later of two draws.
  paper.year = 1998 + static_cast<std::int64_t>(std::max(source.below(28), source.below(28)));
  paper.authors = authors(source);
  if (source.chance(35)) paper.title_zh = fill(pattern.zh, method.zh, task.zh);
  paper.filename = file_name(source, paper, title);
  if (!source.chance(4)) paper.title = title;  // some PDFs carry no title
  if (source.chance(85)) paper.journal = source.pick(kJournals);
  if (source.chance(80)) {
    paper.doi = std::string(source.pick(kDoiPrefixes)) + "/" + title_slug(task.en, '-', 2, true) + "." +
                std::to_string(*paper.year) + "." + std::to_string(10'000 + source.below(90'000));
  }
  if (source.chance(90)) paper.source = library::kSourcePdfMetadata;
  paper.page_count = static_cast<std::int64_t>(4 + source.below(45));
  paper.size = paper.page_count * static_cast<std::int64_t>(60'000 + source.below(340'000));
  paper.is_favorite = source.chance(3);
  paper.created_at = created_at;
  stored.file_key = library::PaperFiles::new_file_key();
  return stored;
}

// ---- Account, groups, papers.

vmr::Result<std::int64_t> create_account(db::Database& database, const common::Clock& clock,
                                         const std::string& email, const std::string& password) {
  vmr::Result<std::unique_ptr<security::PasswordHasher>> hasher =
      security::PasswordHasher::create(security::PasswordCost::interactive());
  if (!hasher) return hasher.error();
  std::optional<security::PasswordHasher::Admission> admitted = hasher.value()->admit();
  if (!admitted) return vmr::Error{"the password hasher is busy"};
  vmr::Result<std::string> hash = hasher.value()->hash(*admitted, password);
  if (!hash) return hash.error();
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::int64_t> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    vmr::Result<std::optional<accounts::UserRecord>> existing =
        accounts::find_user_by_email(connection, email);
    if (!existing) return existing.error();
    if (existing.value()) return vmr::Error{"an account with the address " + email + " exists already"};
    vmr::Result<std::int64_t> id =
        accounts::insert_user(connection, {email, "Bench", hash.value(), clock.unix_seconds()});
    if (!id) return id.error();
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
    return id;
  });
}

// Stores `count` papers in the group in one transaction, the newest (listed first) last, with
// creation times spread over the three years before now; the user's storage figure grows by their
// sizes, as uploads would make it.
vmr::Status fill_group(db::Database& database, MetadataSource& source, std::int64_t user_id,
                       std::int64_t group_id, std::int64_t count, std::int64_t now) {
  constexpr std::int64_t kSpanSeconds = 3 * 365 * 24 * 3600;
  return database.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    std::int64_t bytes = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t created_at = now - kSpanSeconds + kSpanSeconds * (i + 1) / count;
      library::StoredPaper paper = make_paper(source, group_id, created_at);
      bytes += paper.paper.size;
      vmr::Result<std::int64_t> id = library::insert_paper(connection, user_id, paper);
      if (!id) return id.error();
    }
    if (vmr::Status added = library::add_storage_used(connection, user_id, bytes); !added) return added;
    if (vmr::Status committed = transaction.value().commit(); !committed) return committed;
    // A library filled over time has its pages in the database file, not in the write-ahead log.
    return connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  });
}

std::string group_name(std::int64_t count) {
  if (count % 1000 == 0) return "Bench " + std::to_string(count / 1000) + "k";
  return "Bench " + std::to_string(count);
}

vmr::Result<nlohmann::json> seed_group(library::Library& library, db::Database& database,
                                       MetadataSource& source, std::int64_t user_id, const std::string& name,
                                       std::int64_t count, std::int64_t now) {
  http::Outcome<library::Group> group = library.groups().create(user_id, name, std::nullopt);
  if (!group) return vmr::Error{"creating the group " + name + ": " + group.problem().detail};
  if (vmr::Status filled = fill_group(database, source, user_id, group.value().id, count, now); !filled) {
    // The empty group would only confuse a later run; the account stays, as the error says.
    (void)library.groups().remove(user_id, group.value().id);
    return vmr::Error{"storing the papers of " + name + ": " + filled.error().message};
  }
  return nlohmann::json{{"id", group.value().id}, {"name", name}, {"papers", count}};
}

vmr::Status seed(const Arguments& arguments, const std::string& password) {
  if (vmr::Status sodium = security::init_sodium(); !sodium) return sodium;
  if (vmr::Status prepared = app::prepare_data_dir(arguments.data_dir); !prepared) return prepared;
  vmr::Result<std::unique_ptr<db::Database>> database =
      db::Database::open(arguments.data_dir / app::kDatabaseFileName);
  if (!database) return database.error();
  common::SystemClock clock;
  vmr::Result<std::unique_ptr<library::Library>> library =
      library::Library::open(*database.value(), clock, arguments.data_dir, library::PdfBudget{});
  if (!library) return library.error();

  vmr::Result<std::int64_t> user_id = create_account(*database.value(), clock, arguments.email, password);
  if (!user_id) return user_id.error();
  MetadataSource source(20'240'611);
  nlohmann::json groups = nlohmann::json::array();
  std::int64_t now = clock.unix_seconds();
  for (auto [name, count] : {std::pair{group_name(arguments.count), arguments.count},
                             std::pair{std::string("Bench small"), std::int64_t{kSmallGroupPapers}}}) {
    vmr::Result<nlohmann::json> group =
        seed_group(*library.value(), *database.value(), source, user_id.value(), name, count, now);
    if (!group) return group.error();
    groups.push_back(std::move(group).value());
  }
  std::printf("%s\n", nlohmann::json{{"user_id", user_id.value()}, {"groups", groups}}.dump().c_str());
  return vmr::Ok{};
}

}  // namespace

int main(int argc, char** argv) {
  vmr::Result<Arguments> arguments = parse_arguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "vmr_seed_library: %s\n%s", arguments.error().message.c_str(), kUsage);
    return kExitUsage;
  }
  vmr::Result<std::string> password = read_password();
  if (!password) {
    std::fprintf(stderr, "vmr_seed_library: %s\n", password.error().message.c_str());
    return kExitUsage;
  }
  if (vmr::Status seeded = seed(arguments.value(), password.value()); !seeded) {
    std::fprintf(stderr, "vmr_seed_library: %s\n", seeded.error().message.c_str());
    return kExitFailure;
  }
  return 0;
}
