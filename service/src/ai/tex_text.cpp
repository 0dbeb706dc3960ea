// TeX math as linear text for documents that cannot carry rendered math. Nothing is expanded (\def
// and friends lose their meaning and stay as text), so no input can make the output grow beyond a
// small multiple of its length; deep brace nesting is read without recursion.
#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "ai/summary_docx.h"

namespace vmr::service::ai {
namespace {

const std::map<std::string, std::string, std::less<>>& symbols() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"alpha", "α"},      {"beta", "β"},   {"gamma", "γ"},      {"delta", "δ"},     {"epsilon", "ε"},
      {"varepsilon", "ε"}, {"zeta", "ζ"},   {"eta", "η"},        {"theta", "θ"},     {"kappa", "κ"},
      {"lambda", "λ"},     {"mu", "μ"},     {"nu", "ν"},         {"xi", "ξ"},        {"pi", "π"},
      {"rho", "ρ"},        {"sigma", "σ"},  {"tau", "τ"},        {"phi", "φ"},       {"varphi", "φ"},
      {"chi", "χ"},        {"psi", "ψ"},    {"omega", "ω"},      {"Gamma", "Γ"},     {"Delta", "Δ"},
      {"Theta", "Θ"},      {"Lambda", "Λ"}, {"Pi", "Π"},         {"Sigma", "Σ"},     {"Phi", "Φ"},
      {"Psi", "Ψ"},        {"Omega", "Ω"},  {"times", "×"},      {"cdot", "·"},      {"div", "÷"},
      {"pm", "±"},         {"leq", "≤"},    {"le", "≤"},         {"geq", "≥"},       {"ge", "≥"},
      {"neq", "≠"},        {"ne", "≠"},     {"approx", "≈"},     {"sim", "∼"},       {"equiv", "≡"},
      {"infty", "∞"},      {"sum", "Σ"},    {"prod", "Π"},       {"int", "∫"},       {"partial", "∂"},
      {"nabla", "∇"},      {"to", "→"},     {"rightarrow", "→"}, {"leftarrow", "←"}, {"Rightarrow", "⇒"},
      {"in", "∈"},         {"notin", "∉"},  {"subset", "⊂"},     {"cup", "∪"},       {"cap", "∩"},
      {"forall", "∀"},     {"exists", "∃"}, {"sqrt", "√"},       {"ldots", "…"},     {"cdots", "⋯"},
      {"log", "log"},      {"ln", "ln"},    {"exp", "exp"},      {"sin", "sin"},     {"cos", "cos"},
      {"max", "max"},      {"min", "min"},  {"lim", "lim"},      {"mid", "|"},       {"quad", " "},
      {"qquad", " "},      {"degree", "°"},
  };
  return table;
}

// Commands whose argument is shown as it is.
bool shows_argument(std::string_view name) {
  return name == "text" || name == "mathrm" || name == "mathbf" || name == "mathit" || name == "textbf" ||
         name == "textit" || name == "operatorname" || name == "mathcal" || name == "boldsymbol" ||
         name == "mathbb" || name == "hat" || name == "bar" || name == "vec" || name == "tilde";
}

}  // namespace

std::string tex_to_linear_text(std::string_view tex) {
  std::string out;
  // What each open brace closes with: "" for a plain group, ")" for a fraction part or a script.
  std::string closers;
  std::string pending_fraction;  // ")/(" after the numerator's group closes
  for (std::size_t i = 0; i < tex.size(); ++i) {
    const char c = tex[i];
    if (c == '\\' && i + 1 < tex.size()) {
      std::size_t end = i + 1;
      while (end < tex.size() && std::isalpha(static_cast<unsigned char>(tex[end]))) ++end;
      if (end == i + 1) {  // \, \; \! \{ \} and the like
        const char next = tex[i + 1];
        if (next == '{' || next == '}' || next == '%' || next == '$' || next == '&' || next == '_')
          out += next;
        else
          out += ' ';
        i += 1;
        continue;
      }
      std::string_view name = tex.substr(i + 1, end - i - 1);
      i = end - 1;
      if (name == "frac" || name == "dfrac" || name == "tfrac") {
        out += '(';
        pending_fraction = "frac";
      } else if (name == "left" || name == "right" || name == "displaystyle" || shows_argument(name)) {
        // The argument or the delimiter that follows is shown as it is.
      } else if (auto found = symbols().find(name); found != symbols().end()) {
        out += found->second;
      } else {
        out += name;
      }
    } else if (c == '{') {
      if (pending_fraction == "frac") {
        closers += 'n';  // numerator
        pending_fraction.clear();
      } else if (!closers.empty() && closers.back() == 'd' && i > 0 && tex[i - 1] == '}') {
        closers.back() = 'x';
      } else if (i > 0 && (tex[i - 1] == '^' || tex[i - 1] == '_')) {
        out += '(';
        closers += 's';
      } else {
        closers += 'g';
      }
    } else if (c == '}') {
      const char kind = closers.empty() ? 'g' : closers.back();
      if (!closers.empty()) closers.pop_back();
      if (kind == 'n') {
        out += ")/(";
        closers += 'd';  // the denominator's group opens next
      } else if (kind == 'x' || kind == 's') {
        out += ')';
      }
    } else if (c == '&') {
      out += ' ';
    } else if (c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace vmr::service::ai
