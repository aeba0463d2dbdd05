-- Templates moved in from a workstation's own table carry a key made from their contents, so
-- that moving the same table twice adds nothing the second time.
ALTER TABLE templates ADD COLUMN import_key text;
CREATE UNIQUE INDEX templates_import_key ON templates (import_key);
