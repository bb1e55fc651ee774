package vantle.daemon;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A minimal JSON reader and compact writer. Objects are insertion-ordered maps, arrays lists,
 * numbers {@link Num} (their text exactly as written), strings, booleans and Java null.
 */
final class Json {
  private Json() {}

  /** A JSON number, kept as the text it was written with. */
  static final class Num {
    final String text;

    Num(String text) {
      this.text = text;
    }

    Num(long value) {
      this.text = Long.toString(value);
    }

    long longValue() {
      return Long.parseLong(text);
    }

    @Override
    public String toString() {
      return text;
    }
  }

  static final class ParseError extends RuntimeException {
    private static final long serialVersionUID = 1L;

    ParseError(String message, int index) {
      super(message + " at index " + index);
    }
  }

  private static final int kMaxDepth = 512;

  /** Parses one JSON value; the text may hold only blanks around it. */
  static Object parse(String text) {
    Parser p = new Parser(text);
    p.skipBlanks();
    Object value = p.value(0);
    p.skipBlanks();
    if (p.pos != text.length()) throw new ParseError("trailing characters", p.pos);
    return value;
  }

  private static final class Parser {
    final String s;
    int pos;

    Parser(String s) {
      this.s = s;
    }

    void skipBlanks() {
      while (pos < s.length()) {
        char c = s.charAt(pos);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        pos++;
      }
    }

    Object value(int depth) {
      if (depth > kMaxDepth) throw new ParseError("nesting too deep", pos);
      if (pos >= s.length()) throw new ParseError("unexpected end of input", pos);
      char c = s.charAt(pos);
      switch (c) {
        case '{':
          return object(depth);
        case '[':
          return array(depth);
        case '"':
          return string();
        case 't':
          literal("true");
          return Boolean.TRUE;
        case 'f':
          literal("false");
          return Boolean.FALSE;
        case 'n':
          literal("null");
          return null;
        default:
          if (c == '-' || (c >= '0' && c <= '9')) return number();
          throw new ParseError("unexpected character '" + c + "'", pos);
      }
    }

    void literal(String word) {
      if (!s.startsWith(word, pos)) throw new ParseError("invalid literal", pos);
      pos += word.length();
    }

    void expect(char c) {
      if (pos >= s.length() || s.charAt(pos) != c) throw new ParseError("expected '" + c + "'", pos);
      pos++;
    }

    Map<String, Object> object(int depth) {
      Map<String, Object> map = new LinkedHashMap<>();
      expect('{');
      skipBlanks();
      if (pos < s.length() && s.charAt(pos) == '}') {
        pos++;
        return map;
      }
      while (true) {
        skipBlanks();
        String key = string();
        skipBlanks();
        expect(':');
        skipBlanks();
        map.put(key, value(depth + 1));
        skipBlanks();
        if (pos < s.length() && s.charAt(pos) == ',') {
          pos++;
          continue;
        }
        expect('}');
        return map;
      }
    }

    List<Object> array(int depth) {
      List<Object> list = new ArrayList<>();
      expect('[');
      skipBlanks();
      if (pos < s.length() && s.charAt(pos) == ']') {
        pos++;
        return list;
      }
      while (true) {
        skipBlanks();
        list.add(value(depth + 1));
        skipBlanks();
        if (pos < s.length() && s.charAt(pos) == ',') {
          pos++;
          continue;
        }
        expect(']');
        return list;
      }
    }

    String string() {
      expect('"');
      StringBuilder out = new StringBuilder();
      while (true) {
        if (pos >= s.length()) throw new ParseError("unterminated string", pos);
        char c = s.charAt(pos++);
        if (c == '"') return out.toString();
        if (c < 0x20) throw new ParseError("control character in string", pos - 1);
        if (c != '\\') {
          out.append(c);
          continue;
        }
        if (pos >= s.length()) throw new ParseError("unterminated escape", pos);
        char e = s.charAt(pos++);
        switch (e) {
          case '"': out.append('"'); break;
          case '\\': out.append('\\'); break;
          case '/': out.append('/'); break;
          case 'b': out.append('\b'); break;
          case 'f': out.append('\f'); break;
          case 'n': out.append('\n'); break;
          case 'r': out.append('\r'); break;
          case 't': out.append('\t'); break;
          case 'u':
            if (pos + 4 > s.length()) throw new ParseError("short unicode escape", pos);
            try {
              out.append((char) Integer.parseInt(s.substring(pos, pos + 4), 16));
            } catch (NumberFormatException ex) {
              throw new ParseError("bad unicode escape", pos);
            }
            pos += 4;
            break;
          default:
            throw new ParseError("bad escape", pos - 1);
        }
      }
    }

    Num number() {
      int start = pos;
      if (s.charAt(pos) == '-') pos++;
      int digits = pos;
      while (pos < s.length() && Character.isDigit(s.charAt(pos))) pos++;
      if (pos == digits) throw new ParseError("bad number", start);
      if (pos < s.length() && s.charAt(pos) == '.') {
        pos++;
        int frac = pos;
        while (pos < s.length() && Character.isDigit(s.charAt(pos))) pos++;
        if (pos == frac) throw new ParseError("bad number", start);
      }
      if (pos < s.length() && (s.charAt(pos) == 'e' || s.charAt(pos) == 'E')) {
        pos++;
        if (pos < s.length() && (s.charAt(pos) == '+' || s.charAt(pos) == '-')) pos++;
        int exp = pos;
        while (pos < s.length() && Character.isDigit(s.charAt(pos))) pos++;
        if (pos == exp) throw new ParseError("bad number", start);
      }
      return new Num(s.substring(start, pos));
    }
  }

  /** Renders a value compactly: no blanks, control characters escaped, other text as itself. */
  static String write(Object value) {
    StringBuilder out = new StringBuilder();
    write(value, out);
    return out.toString();
  }

  @SuppressWarnings("unchecked")
  private static void write(Object value, StringBuilder out) {
    if (value == null) {
      out.append("null");
    } else if (value instanceof String) {
      quote((String) value, out);
    } else if (value instanceof Boolean || value instanceof Num) {
      out.append(value);
    } else if (value instanceof Integer || value instanceof Long) {
      out.append(value);
    } else if (value instanceof Map) {
      out.append('{');
      boolean first = true;
      for (Map.Entry<String, Object> e : ((Map<String, Object>) value).entrySet()) {
        if (!first) out.append(',');
        first = false;
        quote(e.getKey(), out);
        out.append(':');
        write(e.getValue(), out);
      }
      out.append('}');
    } else if (value instanceof List) {
      out.append('[');
      boolean first = true;
      for (Object item : (List<Object>) value) {
        if (!first) out.append(',');
        first = false;
        write(item, out);
      }
      out.append(']');
    } else {
      throw new IllegalArgumentException("not a JSON value: " + value.getClass());
    }
  }

  /** Writes a JSON string; a lone surrogate is escaped so that it survives the UTF-8 encoding. */
  static void quote(String s, StringBuilder out) {
    out.append('"');
    for (int i = 0; i < s.length(); i++) {
      char c = s.charAt(i);
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
          if (c < 0x20 || isLoneSurrogate(s, i)) {
            out.append(String.format("\\u%04x", (int) c));
          } else {
            out.append(c);
          }
      }
    }
    out.append('"');
  }

  private static boolean isLoneSurrogate(String s, int i) {
    char c = s.charAt(i);
    if (Character.isHighSurrogate(c)) {
      return i + 1 >= s.length() || !Character.isLowSurrogate(s.charAt(i + 1));
    }
    if (Character.isLowSurrogate(c)) {
      return i == 0 || !Character.isHighSurrogate(s.charAt(i - 1));
    }
    return false;
  }

  /** An insertion-ordered object built from alternating keys and values. */
  static Map<String, Object> obj(Object... keysAndValues) {
    Map<String, Object> map = new LinkedHashMap<>();
    for (int i = 0; i + 1 < keysAndValues.length; i += 2) {
      map.put((String) keysAndValues[i], keysAndValues[i + 1]);
    }
    return map;
  }
}
