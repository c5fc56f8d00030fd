// The tests' dataset over a session and its last result.
#include "testdataset.h"

#include "query/queryerror.h"

void TestDataset::open()
{
    // The previous result is dropped first. m_result is set only after run() returns, so when
    // run() throws the dataset stays closed.
    close();
    std::shared_ptr<Result> result = m_session.run(m_statement, m_reading);
    if (m_reading == ResultReading::Browse)
        result->keepRows();
    m_result = std::move(result);
}

void TestDataset::commit()
{
    if (m_result)
        m_result->commit();
}

void TestDataset::disconnect()
{
    close();
    m_session.disconnect();
}

Result &TestDataset::result() const
{
    if (!m_result)
        throw QueryError(kClosedDatasetMessage);
    return *m_result;
}

// result() is called for its check alone: it throws when the dataset is closed.
std::shared_ptr<Result> TestDataset::takeResult()
{
    result();
    return std::move(m_result);
}
