#pragma once

#include <QString>
#include <QtGlobal>

// Outside peers (LLM servers, agents, MCP servers, child programs) decide how
// much we buffer: a body, a line or an event that never ends would grow a
// buffer until memory runs out. Every such buffer stops at this bound, which
// is generous (64 MiB holds any real answer), and the stream or session fails
// with tooLargeDescription().
namespace quillmar::PeerBufferLimit {

inline constexpr qsizetype defaultBytes = qsizetype(64) * 1024 * 1024;

// The bound in force.
qsizetype bytes();

// What the user reads when a peer went past the bound, or past limit bytes.
QString tooLargeDescription();
QString tooLargeDescription(qsizetype limit);

// Lowers (or raises) the bound while it lives, so tests need not send 64 MiB.
// Not for concurrent use with other overrides.
class Override {
public:
    explicit Override(qsizetype bytes);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    qsizetype previous_;
};

} // namespace quillmar::PeerBufferLimit
