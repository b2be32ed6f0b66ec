/*
 * Plain value types for computer use: a call holds one action and the safety checks pending on it,
 * and an output answers it with a screenshot. Records with a "type" carry it as a one-value
 * enumeration preset to that value, so a record built in code is tagged without further work and a
 * read one can be told from its siblings. The macros tie each type to its JSON codec.
 */
#pragma once

// Computer-use calls, their actions, screenshots and safety checks.

#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

struct Click {
    enum class _TypePayload { click };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class ButtonPayload { left, right, wheel, back, forward };
    QUILLMAR_WIRE_NESTED_ENUM(ButtonPayload);

    _TypePayload _type = _TypePayload::click;
    ButtonPayload button = ButtonPayload::left;
    qint64 x = 0;
    qint64 y = 0;
    QUILLMAR_WIRE_VALUE(Click)
};

struct DoubleClick {
    enum class _TypePayload { doubleClick };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::doubleClick;
    qint64 x = 0;
    qint64 y = 0;
    QUILLMAR_WIRE_VALUE(DoubleClick)
};

// One point of a drag path.
struct Coordinate {
    qint64 x = 0;
    qint64 y = 0;
    QUILLMAR_WIRE_VALUE(Coordinate)
};

struct Drag {
    enum class _TypePayload { drag };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::drag;
    // Points in list order; the type allows an empty path or a single point, so users of it have
    // to expect both.
    std::vector<Coordinate> path;
    QUILLMAR_WIRE_VALUE(Drag)
};

struct KeyPress {
    enum class _TypePayload { keypress };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::keypress;
    std::vector<QString> keys;
    QUILLMAR_WIRE_VALUE(KeyPress)
};

struct Move {
    enum class _TypePayload { move };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::move;
    qint64 x = 0;
    qint64 y = 0;
    QUILLMAR_WIRE_VALUE(Move)
};

struct Screenshot {
    enum class _TypePayload { screenshot };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::screenshot;
    QUILLMAR_WIRE_VALUE(Screenshot)
};

struct Scroll {
    enum class _TypePayload { scroll };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::scroll;
    qint64 x = 0;
    qint64 y = 0;
    // Kept apart from x and y, and signed, so a scroll can go either way along an axis.
    qint64 scrollX = 0;
    qint64 scrollY = 0;
    QUILLMAR_WIRE_VALUE(Scroll)
};

// The typing action; its tag is the word "type" itself.
struct _Type {
    enum class _TypePayload { type };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::type;
    QString text;
    QUILLMAR_WIRE_VALUE(_Type)
};

struct Wait {
    enum class _TypePayload { wait };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::wait;
    QUILLMAR_WIRE_VALUE(Wait)
};

// One action of a computer call, found by trying every action record in turn.
struct ComputerAction {
    // A variant starts as its first alternative, so a default-constructed action is a left Click
    // at 0, 0, not an empty one. Reordering the alternatives changes that default and the order in
    // which they are tried.
    std::variant<Click, DoubleClick, Drag, KeyPress, Move, Screenshot, Scroll, _Type, Wait> value;
    QUILLMAR_WIRE_VALUE(ComputerAction)
};

struct ComputerScreenshotImage {
    enum class _TypePayload { computerScreenshot };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::computerScreenshot;
    // Either, both or neither of these two may be set, so a user of the image has to handle both
    // being empty.
    std::optional<QString> imageUrl;
    std::optional<QString> fileId;
    QUILLMAR_WIRE_VALUE(ComputerScreenshotImage)
};

struct ComputerToolCallSafetyCheck {
    QString id;
    QString code;
    QString message;
    QUILLMAR_WIRE_VALUE(ComputerToolCallSafetyCheck)
};

struct ComputerToolCall {
    enum class _TypePayload { computerCall };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    _TypePayload _type = _TypePayload::computerCall;
    QString id;
    QString callId;
    ComputerAction action;
    std::vector<ComputerToolCallSafetyCheck> pendingSafetyChecks;
    StatusPayload status = StatusPayload::inProgress;
    QUILLMAR_WIRE_VALUE(ComputerToolCall)
};

struct ComputerToolCallOutput {
    enum class _TypePayload { computerCallOutput };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    enum class StatusPayload { inProgress, completed, incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(StatusPayload);

    _TypePayload _type = _TypePayload::computerCallOutput;
    std::optional<QString> id;
    QString callId;
    // No list and an empty list are different values: the first is nullopt, the second an engaged
    // optional holding no checks.
    std::optional<std::vector<ComputerToolCallSafetyCheck>> acknowledgedSafetyChecks;
    ComputerScreenshotImage output;
    std::optional<StatusPayload> status;
    QUILLMAR_WIRE_VALUE(ComputerToolCallOutput)
};

// An output that must have an id: value1 is the plain output, and value2 demands the id that
// value1 leaves optional. Both ids stand for one JSON key, so code that builds this value has to
// keep them equal.
struct ComputerToolCallOutputResource {
    struct Value2Payload {
        QString id;
        QUILLMAR_WIRE_VALUE(Value2Payload)
    };

    ComputerToolCallOutput value1;
    Value2Payload value2;
    QUILLMAR_WIRE_VALUE(ComputerToolCallOutputResource)
};

} // namespace quillmar::Components::Schemas
