#include "map.h"

#include <cctype>
#include <cstdlib>

namespace sb {

std::string MapEntity::Value(const std::string &key) const {
    for (const auto &kv : keys)
        if (kv.first == key) return kv.second;
    return std::string();
}

namespace {

// Tokens of the map source: quoted strings, braces, parentheses and bare words; // comments.
class Lexer {
public:
    explicit Lexer(const std::string &text) : text_(text) {}

    bool Next(std::string *token, bool *quoted) {
        SkipBlanks();
        if (pos_ >= text_.size()) return false;
        *quoted = false;
        char c = text_[pos_];
        if (c == '"') {
            size_t end = text_.find('"', pos_ + 1);
            if (end == std::string::npos) {
                error_ = "unterminated quoted text at line " + std::to_string(line_);
                return false;
            }
            *token = text_.substr(pos_ + 1, end - pos_ - 1);
            for (char ch : *token)
                if (ch == '\n') ++line_;
            pos_ = end + 1;
            *quoted = true;
            return true;
        }
        if (c == '{' || c == '}' || c == '(' || c == ')') {
            *token = std::string(1, c);
            ++pos_;
            return true;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '(' &&
               text_[pos_] != ')' && text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"')
            ++pos_;
        *token = text_.substr(start, pos_ - start);
        return true;
    }

    int Line() const { return line_; }
    const std::string &Error() const { return error_; }

private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    const std::string &text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

bool ReadNumber(const std::string &token, float *out) {
    char *end = nullptr;
    *out = std::strtof(token.c_str(), &end);
    return end != token.c_str() && *end == '\0';
}

}  // namespace

bool ParseMap(const std::string &text, MapData *out, std::string *error) {
    Lexer lex(text);
    std::string token;
    bool quoted = false;
    out->entities.clear();
    auto fail = [&](const std::string &why) {
        *error = lex.Error().empty() ? why + " at line " + std::to_string(lex.Line()) : lex.Error();
        return false;
    };
    while (lex.Next(&token, &quoted)) {
        if (quoted || token != "{") return fail("expected { to open an entity");
        MapEntity entity;
        for (;;) {
            if (!lex.Next(&token, &quoted)) return fail("entity not closed");
            if (!quoted && token == "}") break;
            if (quoted) {
                std::string key = token;
                if (!lex.Next(&token, &quoted) || !quoted) return fail("key \"" + key + "\" has no quoted value");
                entity.keys.emplace_back(key, token);
                continue;
            }
            if (token != "{") return fail("unexpected \"" + token + "\"");
            Brush brush;
            for (;;) {
                if (!lex.Next(&token, &quoted)) return fail("brush not closed");
                if (!quoted && token == "}") break;
                if (quoted || token != "(") return fail("expected ( to open a brush face");
                BrushFace face;
                for (int p = 0; p < 3; ++p) {
                    if (p > 0 && (!lex.Next(&token, &quoted) || token != "(")) return fail("expected ( of a plane point");
                    float xyz[3];
                    for (float &v : xyz)
                        if (!lex.Next(&token, &quoted) || !ReadNumber(token, &v)) return fail("bad plane point number");
                    if (!lex.Next(&token, &quoted) || token != ")") return fail("expected ) after a plane point");
                    face.p[p] = Vector(xyz[0], xyz[1], xyz[2]);
                }
                if (!lex.Next(&token, &quoted)) return fail("face has no texture");
                face.texture = token;
                // Texture offsets, rotation and scales: five numbers (further Valve 220 forms are not read).
                for (int n = 0; n < 5; ++n) {
                    float ignored;
                    if (!lex.Next(&token, &quoted) || !ReadNumber(token, &ignored)) return fail("bad texture alignment");
                }
                brush.faces.push_back(face);
            }
            if (brush.faces.size() < 4) return fail("brush with fewer than four faces");
            entity.brushes.push_back(brush);
        }
        out->entities.push_back(entity);
    }
    if (!lex.Error().empty()) return fail(lex.Error());
    if (out->entities.empty() || out->entities[0].Value("classname") != "worldspawn")
        return fail("the first entity is not worldspawn");
    return true;
}

}  // namespace sb
