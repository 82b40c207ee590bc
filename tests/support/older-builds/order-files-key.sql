/* A database of the build whose record of a stored order file went with its order: the file's key on
   the order, deleted with it. */
ALTER TABLE ORDER_FILES ADD CONSTRAINT FK_ORDER_FILES_ORDER FOREIGN KEY (ORDERID) REFERENCES ORDER_SUMMARY (ID)
    ON DELETE CASCADE ON UPDATE CASCADE;
COMMIT;
