#pragma once

// An undoable edit of a track document.
class Command
{
public:
    virtual ~Command() = default;
    virtual bool Do() = 0;
    virtual bool Undo() = 0;
};
