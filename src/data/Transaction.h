#pragma once

#include "Connection.h"

// Writes that belong together: begun on construction, committed by commit(), rolled back when the
// scope is left without it (an exception or an early return). Nested use joins the outer transaction.
class Transaction {
public:
    explicit Transaction(Connection& con) : m_con(con), m_outer(!con.inTransaction()) {
        if (m_outer)
            m_con.beginTransaction();
    }
    ~Transaction() {
        if (m_outer && !m_done) {
            try {
                m_con.rollback();
            } catch (...) {
                // Leaving a scope must not throw; the engine rolls back by itself when it cannot.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        if (m_outer && !m_done)
            m_con.commit();
        m_done = true;
    }

private:
    Connection& m_con;
    bool m_outer;
    bool m_done = false;
};
