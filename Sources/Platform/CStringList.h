#pragma once

#include <QByteArray>

#include <vector>

// Strings as an argument or environment list of exec and posix_spawn takes them: pointers to each, then a null
// pointer. The strings are kept here, so the list stays valid as long as this object.
class CStringList {
public:
    explicit CStringList(std::vector<QByteArray> strings)
        : m_strings(std::move(strings))
    {
        for (QByteArray &string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }
    CStringList(const CStringList &) = delete;
    CStringList &operator=(const CStringList &) = delete;

    char *const *data() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_strings;
    std::vector<char *> m_pointers;
};
