-- Appended to the sample database's script (sample_db.sql) for the probe's
-- tests: every building of OSIEDLE fails to stream, so that a stream in
-- which nothing streams can be seen.
UPDATE object SET fail_text = 'Błąd zamierzony: każdy budynek osiedla ma uszkodzoną geometrię.'
WHERE code = 'BUDYNEK' AND territory = 'OSIEDLE';
