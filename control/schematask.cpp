// The schema read's work.
#include "control/schematask.h"

#include "control/connectionlease.h"
#include "query/querydataset.h"

#include <exception>

SchemaTask::SchemaTask(std::shared_ptr<QueryDataset> dataset,
                       std::shared_ptr<ConnectionLease> lease, std::shared_ptr<LoginPrompt> prompt,
                       std::string database)
    : m_dataset(std::move(dataset)), m_lease(std::move(lease)), m_prompt(std::move(prompt)),
      m_database(std::move(database))
{
}

SchemaTask::~SchemaTask() = default;

void SchemaTask::work()
{
    try {
        // The dataset may be connected to the database of the result on
        // show (typed, run, then confirmed): the grid's loader works on that
        // connection, and changing or using it waits for the loader's batch.
        const ConnectionLease::Hold hold = m_lease->take();
        m_dataset->setDatabase(m_database);
        m_tables = m_dataset->readSchema();
    } catch (const std::exception &e) {
        m_problem = e.what();
    }
}
