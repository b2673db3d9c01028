#pragma once

#include "Connection.h"

class PgConnection;

// Writes that belong together: begun on construction, committed by commit(), rolled back when the
// scope is left without it (an exception or an early return). Nested use joins the outer transaction.
// One for each store: Transaction on kv.dat's Connection, PgTransaction on a PgConnection.
template <class Con> class BasicTransaction {
public:
    explicit BasicTransaction(Con& con) : m_con(con), m_outer(!con.inTransaction()) {
        if (m_outer)
            m_con.beginTransaction();
    }
    ~BasicTransaction() {
        if (m_outer && !m_done) {
            try {
                m_con.rollback();
            } catch (...) {
                // Leaving a scope must not throw; the engine rolls back by itself when it cannot.
            }
        }
    }
    BasicTransaction(const BasicTransaction&) = delete;
    BasicTransaction& operator=(const BasicTransaction&) = delete;

    void commit() {
        if (m_outer && !m_done)
            m_con.commit();
        m_done = true;
    }

private:
    Con& m_con;
    bool m_outer;
    bool m_done = false;
};

using Transaction = BasicTransaction<Connection>;
using PgTransaction = BasicTransaction<PgConnection>;
